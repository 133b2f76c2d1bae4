#!/usr/bin/env bash
# headers.sh CXX [FLAG...]: compiles each header of the store and of the
# command alone, as the first and only include of a unit, so that each
# includes what it uses. Run from the clone's root.
set -euo pipefail
cxx=$1
shift
for header in src/*.h command/*.h; do
  echo "#include \"$header\"" | "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I. -Isrc -Icommand "$@" -x c++ - ||
    { echo "$header does not compile alone with $cxx" >&2; exit 1; }
done
echo "every header compiles alone with $cxx"
