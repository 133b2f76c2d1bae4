#!/usr/bin/env bash
# headers.sh CXX [FLAG...]: compiles each header of the store and of the
# command alone, as the first and only include of a unit, so that each
# includes what it uses. Run from the clone's root.
set -euo pipefail
cxx=$1
shift
# alone FLAGS -- HEADER...: each header compiled alone with these flags.
alone() {
  local flags=() header
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  for header in "$@"; do
    echo "#include \"$header\"" | "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I. -Isrc -Icommand \
      "${flags[@]}" "${extra[@]}" -x c++ - || { echo "$header does not compile alone with $cxx" >&2; exit 1; }
  done
}
extra=("$@")
alone -- src/*.h command/*.h
# The benchmark's headers in its builds, which have the counters; the
# tests' helpers with GoogleTest's headers, from its sources where the
# compiler has none of its own (a cross compiler).
alone -Ibench -DFILESTESTO_CONTATORI -- bench/*.h
gtest=()
[ -d /usr/src/googletest/googletest/include ] && gtest=(-I/usr/src/googletest/googletest/include)
alone -Itests/support "${gtest[@]}" -- tests/support/*.h
echo "every header compiles alone with $cxx"
