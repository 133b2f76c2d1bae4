#!/bin/sh
# Checks that the summaries' vector kernels of a Windows build keep no
# vector of the given registers on the stack: 32-bit Windows aligns its
# stack to 4 bytes, and on 64-bit Windows GCC does not align it for 32- and
# 64-byte vectors (GCC bug 54412), so such a vector on the stack could be
# stored or loaded at an address that the instruction faults on.
#
#   kernels.sh OBJDUMP FILE REGISTERS STACK FUNCTION...
#
# FILE is the library (or any file holding the kernels), REGISTERS an
# extended regular expression for the registers (xmm, or [yz]mm), STACK one
# for the stack and frame pointers (esp|ebp, or rsp|rbp); each FUNCTION
# must be found, and must use those registers, so that a kernel renamed or
# left out fails the check rather than passing it unseen.
set -eu
[ $# -ge 5 ] || { echo "usage: $0 OBJDUMP FILE REGISTERS STACK FUNCTION..." >&2; exit 2; }
objdump=$1 file=$2 registers=$3 stack=$4
shift 4
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d --no-show-raw-insn -C "$file" >"$listing"
status=0
for function in "$@"; do
  # The function's body: from its heading line to the blank line after it.
  body=$(awk -v name="::$function(" 'index($0, name) && /^[0-9a-f]+ </ { on = 1; next } on && /^$/ { on = 0 } on' "$listing")
  if [ -z "$body" ]; then
    echo "$file: no function $function" >&2; status=1; continue
  fi
  if ! printf '%s\n' "$body" | grep -E "%($registers)[0-9]" >/dev/null; then
    echo "$file: $function uses no $registers register" >&2; status=1; continue
  fi
  kept=$(printf '%s\n' "$body" | grep -E "%($registers)[0-9].*\(%($stack)|\(%($stack)[^)]*\).*%($registers)[0-9]" || true)
  if [ -n "$kept" ]; then
    echo "$file: $function keeps a vector on the stack:" >&2
    printf '%s\n' "$kept" >&2
    status=1
  else
    echo "$function: $(printf '%s\n' "$body" | grep -cE "%($registers)[0-9]") instructions on $registers registers, none on the stack"
  fi
done
exit $status
