#!/usr/bin/env bash
# The Windows check, 32-bit (tests/windows/check.sh, or with 32) or 64-bit
# (with 64): cross-builds the store, the demonstration and the test suite
# with mingw-w64, runs the suite under Wine, runs writers, lookups and an
# emptying side by side, then runs the demonstration with drive H: mapped to
# a temporary folder and standard input closed, and checks what it printed
# and wrote, and again from the two-file drop-in; the 32-bit check builds a
# DLL too. Installs the cross compiler
# and Wine when they are missing (needs root then). A test of the suite that
# did not run fails the check unless .ci/allowed-skips says why.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

width=${1:-32}
case "$width" in
  32) preset=windows where=windows cxx=i686-w64-mingw32-g++-posix packages=(g++-mingw-w64-i686 wine32:i386) ;;
  64) preset=windows64 where=windows64 cxx=x86_64-w64-mingw32-g++-posix packages=(g++-mingw-w64-x86-64 wine64) ;;
  *) echo "usage: $0 [32|64]" >&2; exit 2 ;;
esac
build="$root/build-$preset"
writer="$build/tests/append_writer.exe"

# need, demo_lines, prints_demo_lines, exported_functions.
# shellcheck source=.ci/common.sh
. .ci/common.sh
need cmake googletest wine python3 "${packages[@]}"

scratch=$(mktemp -d)
# No Mono or Gecko: their installers would ask on a desktop.
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true # this prefix's server only
  rm -rf "$scratch"
}
trap cleanup EXIT
# One server for the prefix through the whole check: left to itself, it
# ends a few seconds after each step's last Wine program, and a program
# that starts while it shuts down fails to connect.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1

echo "=== each header alone, with the cross compiler"
.ci/headers.sh "$cxx"

echo "=== the suite under Wine, $width-bit"
# Each test is a Wine process of its own: run them side by side.
cmake --preset "$preset"
cmake --build --preset "$preset" -j
ctest --preset "$preset" -j 8 2>&1 | tee "$scratch/tests.log"
python3 .ci/check_skips.py "$where" "$scratch/tests.log"

if [ "$width" = 32 ]; then
  echo "=== the suite under Wine, 32-bit, on the plain loop"
  # The build above takes the 16-byte way where the processor has SSE2, as
  # every x86 processor since about 2003 has; this is what the others, and
  # compilers without GCC's vector types, get.
  plain="$root/build-windows-plain"
  cmake --preset windows -B "$plain" -DFILESTESTO_PLAIN_LOOP=ON
  cmake --build "$plain" -j
  ctest --test-dir "$plain" -j 8 2>&1 | tee "$scratch/tests-plain.log"
  python3 .ci/check_skips.py "$where-plain" "$scratch/tests-plain.log"
fi

echo "=== devices as the store's files write nothing and wait for nothing"
# CON is the console: an entry written there would show in this output.
# Standard input is /dev/null, not closed: with descriptor 0 free, the first
# file Wine opens at start-up could take it and be taken for standard input.
(cd "$scratch" && wine "$build/tests/filesTesto_tests.exe" --gtest_filter='WindowsDevices.*' </dev/null >devices.txt 2>&1) || {
  cat "$scratch/devices.txt" >&2; echo "the devices test failed" >&2; exit 1; }
grep -q '\[  PASSED  \] 1 test' "$scratch/devices.txt" || {
  cat "$scratch/devices.txt" >&2; echo "no devices test ran" >&2; exit 1; }
if grep -q 'visibile' "$scratch/devices.txt"; then
  echo "an entry reached the console" >&2; exit 1
fi

# wait_until WHAT COMMAND...: runs COMMAND every tenth of a second until
# it succeeds, for two minutes at most, after which the check fails saying
# that WHAT did not happen.
wait_until() {
  local what=$1 tries
  shift
  for ((tries = 0; tries < 1200; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  echo "$what did not happen within two minutes" >&2
  exit 1
}
# at_least FOLDER PATTERN COUNT: whether COUNT files of FOLDER match the
# grep PATTERN (the processes' .ready files).
at_least() { [ "$(ls "$1" | grep -c "$2")" -ge "$3" ]; }

echo "=== writers side by side under Wine"
# Eight writer processes select one store file, wait until all are ready,
# then append 1,500 entries each at once. Every entry must be whole.
writers=8 entries=1500
mkdir "$scratch/writers"
pids=()
for ((w = 0; w < writers; w++)); do
  (cd "$scratch/writers" && exec wine "$writer" write s.txt "$w" "$entries" go) &
  pids+=($!)
done
wait_until "the writers' start" at_least "$scratch/writers" '\.ready$' "$writers"
touch "$scratch/writers/go"
for pid in "${pids[@]}"; do wait "$pid"; done
(cd "$scratch/writers" && wine "$writer" check s.txt "$writers" "$entries")

echo "=== emptying while another process appends, under Wine"
# One process appends without pause while another empties the store 600
# times, each time adding one entry: every fresh store must hold whole
# entries only, and none of the old contents.
mkdir "$scratch/emptying"
(cd "$scratch/emptying" && exec wine "$writer" append s.txt stop) &
appender=$!
wait_until "the appender's first entry" test -s "$scratch/emptying/s.txt"
(cd "$scratch/emptying" && wine "$writer" empty s.txt 600 stop)
wait "$appender"

# Whether a change can put a new file at the name of an open store here
# (Wine has no rename of POSIX semantics: the store's other way).
renames=$(cd "$scratch" && wine "$writer" renames </dev/null | tr -d '\r')
echo "renames over an open file: $renames"

echo "=== changers beside writers under Wine"
# Four writers append 400 entries each while three changers set the name
# shared 60 times each, looking it up after every change, and two readers
# look it up all along: no entry may be lost or broken, no lookup may miss
# shared, and shared must end with one changer's last value.
writers=4 entries=400 changers=3 rounds=60 readers=2
mkdir "$scratch/changing"
printf 'shared\r\nv\r\n' >"$scratch/changing/s.txt"
pids=()
for ((w = 0; w < writers; w++)); do
  (cd "$scratch/changing" && exec wine "$writer" write s.txt "$w" "$entries" go) &
  pids+=($!)
done
wait_until "the writers' start" at_least "$scratch/changing" '\.[0-9]*\.ready$' "$writers"
# The writers' CreaFile emptied the store: shared goes in before the changers start.
printf 'shared\r\nv\r\n' >"$scratch/changing/s.txt"
for ((c = 0; c < changers; c++)); do
  (cd "$scratch/changing" && exec wine "$writer" change s.txt "$c" "$rounds" go) &
  pids+=($!)
done
wait_until "the changers' start" at_least "$scratch/changing" '\.c[0-9]*\.ready$' "$changers"
lookers=()
for ((r = 0; r < readers; r++)); do
  (cd "$scratch/changing" && exec wine "$writer" reader s.txt shared "$r" stop) &
  lookers+=($!)
done
wait_until "the readers' start" at_least "$scratch/changing" '\.r[0-9]*\.ready$' "$readers"
touch "$scratch/changing/go"
for pid in "${pids[@]}"; do wait "$pid"; done
touch "$scratch/changing/stop"
for pid in "${lookers[@]}"; do wait "$pid"; done
(cd "$scratch/changing" && wine "$writer" checkchanged s.txt "$writers" "$entries" "$changers" "$rounds")
[ ! -e "$scratch/changing/s.txt.filesTesto-nuovo" ] || { echo "a change left its new file" >&2; exit 1; }

echo "=== changes killed at random moments under Wine leave the old store or the new one"
# A store of 1,000,000 entries (some 28 MB, so that a change takes a while
# to write) with the name shared in its
# middle; 60 sets of shared, each killed (SIGKILL of the Wine process) at a
# random moment of its run, half of them soon after its new file appears. After each, the store must be the old one or
# the new one, whole, and the next call of any kind must find it at its
# name: the lookup first, which mends what a killed change left.
mkdir "$scratch/killed"
python3 - "$scratch/killed/s.txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(1000000):
        f.write(b"n%d\r\nv%d\r\n" % (i, i) if i != 500000 else b"shared\r\nv0\r\n")
PY
stores_differ() {  # STORE VALUE: whether STORE is not the store with shared's value VALUE
  python3 - "$1" "$2" <<'PY'
import sys
with open(sys.argv[1], "rb") as f:
    got = f.read()
want = b"".join(b"n%d\r\nv%d\r\n" % (i, i) if i != 500000 else b"shared\r\n" + sys.argv[2].encode() + b"\r\n"
                for i in range(1000000))
sys.exit(0 if got != want else 1)
PY
}
old=v0 kept=0 taken=0 left=0
for ((round = 1; round <= 60; round++)); do
  (cd "$scratch/killed" && exec wine "$writer" set s.txt shared "v$round" </dev/null) &
  changer=$!
  # Half of them once the change's new file is there, within the 10 ms
  # that follow: it is being written, synced or put in place then.
  if ((round % 2 == 0)); then
    for ((wait = 0; wait < 2500; wait++)); do
      [ ! -e "$scratch/killed/s.txt.filesTesto-nuovo" ] || break
      sleep 0.002
    done
    sleep "0.00$((RANDOM % 10))"
  else
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  fi
  kill -KILL "$changer" 2>/dev/null || true
  wait "$changer" 2>/dev/null || true
  # What the kill left beside the store, before the lookup mends it.
  if compgen -G "$scratch/killed/s.txt.filesTesto-*" >/dev/null; then left=$((left + 1)); fi
  value=$(cd "$scratch/killed" && wine "$writer" lookup s.txt shared </dev/null | tr -d '\r')
  case $value in
    "$old") kept=$((kept + 1)) ;;
    "v$round") old=$value taken=$((taken + 1)) ;;
    *) echo "after the killed change $round, shared is '$value', neither $old nor v$round" >&2; exit 1 ;;
  esac
  if stores_differ "$scratch/killed/s.txt" "$old"; then
    echo "after the killed change $round, the store is not the one with shared=$old, whole" >&2; exit 1
  fi
done
(cd "$scratch/killed" && wine "$writer" set s.txt shared last </dev/null)
[ "$(cd "$scratch/killed" && wine "$writer" lookup s.txt shared </dev/null | tr -d '\r')" = last ] || {
  echo "a set after the killed changes did not take" >&2; exit 1; }
if stores_differ "$scratch/killed/s.txt" last; then echo "the last set broke the store" >&2; exit 1; fi
echo "60 killed changes: the old store or the new one each time ($kept old, $taken new; $left left a file beside it), and the next set worked"

echo "=== a lookup and an emptying while a writer is half way through an entry, under Wine"
# append_writer hold takes the writers' lock with LockFileEx and stops part
# way into the entry nome, valore. A lookup or an emptying started then must
# wait for it, and see the whole entry after.
mkdir "$scratch/held"
cd "$scratch/held"
# starts the holder for a cut, and then `append_writer $*` beside it
beside_a_held_writer() {
  local cut=$1
  shift
  rm -f s.txt.* go
  printf 'a\r\n1\r\n' >s.txt
  timeout 120 wine "$writer" hold s.txt "$cut" go &
  holder=$!
  wait_until "the holder's lock" test -e s.txt.held
  timeout 120 wine "$writer" "$@" >out.txt &
  other=$!
  wait_until "the start of append_writer $1" test -e s.txt.started
  sleep 1
  kill -0 "$other" 2>/dev/null || { echo "append_writer $1 did not wait for the writer (cut $cut)" >&2; exit 1; }
}
for cut in 0 1 2; do
  beside_a_held_writer "$cut" lookup s.txt nome
  touch go
  wait "$holder"
  wait "$other"
  [ "$(cat out.txt)" = valore ] || { echo "a lookup during an append gave '$(cat out.txt)' (cut $cut)" >&2; exit 1; }
done
beside_a_held_writer 0 create s.txt
[ "$(cat s.txt)" = $'a\r\n1\r\nnome\r\nval' ] || { echo "CreaFile did not wait for the writer" >&2; exit 1; }
touch go
wait "$holder"
wait "$other"
[ ! -s s.txt ] || { od -c s.txt >&2; echo "CreaFile did not empty the file after the writer" >&2; exit 1; }
cd "$root"
echo "three lookups and an emptying waited for the writer, then saw its whole entry"

echo "=== eight shells of filestesto put side by side under Wine"
# The command's lines, statuses, messages and stores are the suite's
# CommandLines tests, which ran above under Wine.
command="$build/command/filestesto.exe"
mkdir "$scratch/command"
cd "$scratch/command"
# started NAME PROGRAM ARGS...: runs one Wine program of the many side by
# side here, which must end with status 0. Among hundreds of starts at once,
# Wine's launcher now and then fails to start the program at all, before it
# runs and touches the file: it says "ShellExecuteEx failed" (from its
# start.exe), or gives status 1 with nothing on standard error, which none
# of these programs gives (filestesto put's and incr's failures are 2 to 5,
# and say why; the counter's are 10 and up). Such a start is made again,
# three times at most; one that had in fact run would show in the checks
# below, as an entry twice or a count one too high. Any other failure fails
# the check. Its output goes to files: a program that Wine starts may hold a
# pipe open after it has ended.
started() {
  local name=$1 try status
  shift
  for try in 1 2 3; do
    status=0
    wine "$@" </dev/null >"$name.out" 2>"$name.err" || status=$?
    [ "$status" -ne 0 ] || return 0
    if ! { grep -F "ShellExecuteEx failed" "$name.err" >/dev/null || { [ "$status" -eq 1 ] && [ ! -s "$name.err" ]; }; }; then
      cat "$name.err" >&2
      echo "$name: status $status" >&2
      return 1
    fi
    echo "Wine did not start $name (try $try, status $status)" >&2
  done
  return 1
}
put() { started "put-$1" "$command" put s.txt "$1" "$2"; }
rm -f s.txt go
pids=()
for ((w = 0; w < 8; w++)); do
  (while [ ! -e go ]; do sleep 0.01; done
   for ((i = 0; i < 100; i++)); do put "w${w}_$i" "=w${w}_$i" || exit 1; done) &
  pids+=($!)
done
touch go
for pid in "${pids[@]}"; do wait "$pid"; done
# The writers' own check: names w<w>_<i>, each value "=" and its name.
wine "$writer" check s.txt 8 100 </dev/null
echo "800 entries from eight shells, each whole"

echo "=== 100 filestesto incr, then 40 counters in groups of changes, side by side under Wine"
# Each reads the count and writes it back one more under the store's lock,
# so that none comes between another's read and its write: the count goes
# up by one for each.
counted() {  # WHAT COUNT PROGRAM ARGS...: COUNT of them at once, then n must be the sum
  local what=$1 count=$2 i
  shift 2
  rm -f go
  pids=()
  for ((i = 0; i < count; i++)); do
    (while [ ! -e go ]; do sleep 0.01; done
     started "$what-$i" "$@") &
    pids+=($!)
  done
  touch go
  for pid in "${pids[@]}"; do wait "$pid"; done
}
printf 'a\r\n1\r\nn\r\n5\r\n' >s.txt
counted incr 100 "$command" incr s.txt n
n=$(wine "$command" get s.txt n </dev/null | tr -d '\r')
[ "$n" = 105 ] || { echo "100 incr side by side took n from 5 to $n, not 105" >&2; exit 1; }
counted counter 40 "$build/tests/counter.exe" s.txt
n=$(wine "$command" get s.txt n </dev/null | tr -d '\r')
[ "$n" = 145 ] || { echo "40 counters side by side took n from 105 to $n, not 145" >&2; exit 1; }
for left in *filesTesto*; do
  [ ! -e "$left" ] || { echo "a change left $left beside the store" >&2; exit 1; }
done
echo "100 incr counted 100, and 40 counters in groups 40"
cd "$root"

echo "=== the demonstration under Wine, H: mapped to a temporary folder"
mkdir "$scratch/h" "$scratch/run"
ln -s "$scratch/h" "$WINEPREFIX/dosdevices/h:"
printf 'old\r\ncontent\r\n' >"$scratch/h/prova.txt"
status=0
(cd "$scratch/run" && wine "$build/demo/demo.exe" <&- >out.txt 2>err.txt) || status=$?
fail() { echo "demonstration: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"

# The three lines with the console's CR LF line ends.
lines="${demo_lines//$'\n'/$'\r\n'}"$'\r\n'
out=$(cat "$scratch/run/out.txt"; printf x)
out=${out%x}
[ "${out:0:${#lines}}" = "$lines" ] || { od -c "$scratch/run/out.txt" >&2; fail "output does not start with the three lines"; }
# PAUSE reached the command interpreter: its prompt follows the three lines.
prompt=${out:${#lines}}
case "$prompt" in
  *"Press any key"*) ;;
  *) od -c "$scratch/run/out.txt" >&2; fail "no PAUSE prompt after the three lines" ;;
esac

# The store's bytes, with CR LF line ends, are the suite's DemoStore.
demo_store() { (cd "$scratch/h" && wine "$writer" demostore prova.txt </dev/null); }
demo_store || { od -c "$scratch/h/prova.txt" >&2; fail "H:\\prova.txt differs"; }
echo "demonstration: three lines, the PAUSE prompt, H:\\prova.txt with CR LF line ends, status 0"

echo "=== the two-file drop-in, compiled alone by the cross compiler; its demonstration under Wine"
cmake --build --preset "$preset" --target amalgamate >/dev/null
dropin="$scratch/dropin"
mkdir "$dropin"
cp "$build/amalgamate/filesTesto.h" "$build/amalgamate/filesTesto.cpp" "$dropin"
(cd "$dropin" && "$cxx" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror \
   -c filesTesto.cpp -o filesTesto.o)
"$cxx" -std=c++17 -O2 -I"$dropin" demo/main.cpp demo/pausa.cpp "$dropin/filesTesto.o" \
  -static -static-libgcc -static-libstdc++ -o "$dropin/demo.exe"
rm "$scratch/h/prova.txt"
(cd "$scratch/run" && wine "$dropin/demo.exe" <&- >dropin-out.txt 2>/dev/null) || fail "the drop-in's demonstration failed"
out=$(cat "$scratch/run/dropin-out.txt"; printf x)
[ "${out:0:${#lines}}" = "$lines" ] || { od -c "$scratch/run/dropin-out.txt" >&2; fail "the drop-in's demonstration printed other lines"; }
demo_store || fail "the drop-in's demonstration wrote another H:\\prova.txt"
echo "drop-in: compiled alone without a warning; the demonstration's lines and H:\\prova.txt as with the library"

if [ "$width" != 32 ]; then
  exit 0
fi

echo "=== a DLL build under Wine: the store's functions exported, the demonstration on it"
cmake -S . -B build-windows-dll -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DFILESTESTO_BUILD_TESTS=OFF \
  -DFILESTESTO_BUILD_BENCH=OFF -DFILESTESTO_BUILD_FUZZ=OFF >/dev/null
cmake --build build-windows-dll -j >/dev/null
exported=$(i686-w64-mingw32-objdump -p build-windows-dll/libfilesTesto.dll \
  | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ {print $NF}' | grep -v Table | sort | tr '\n' ' ')
[ "$exported" = "$exported_functions" ] || fail "the DLL exports: $exported"
(cd "$scratch/run" && wine "$root/build-windows-dll/demo/demo.exe" <&- >dll-out.txt 2>/dev/null) || fail "the DLL's demonstration failed"
dll_out=$(cat "$scratch/run/dll-out.txt"; printf x)
[ "${dll_out:0:${#lines}}" = "$lines" ] || { od -c "$scratch/run/dll-out.txt" >&2; fail "the DLL's demonstration printed other lines"; }
demo_store || fail "the DLL's demonstration wrote another H:\\prova.txt"
echo "DLL: the store's functions exported; the demonstration's lines and H:\\prova.txt as with the static build"
