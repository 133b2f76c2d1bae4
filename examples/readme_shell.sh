#!/usr/bin/env bash
# Checks the README's shell session, the first sh block under "### From the
# shell": runs its "$ " lines in bash, in order, in a fresh folder, with
# the filestesto of the build first on PATH, and compares what they print
# with the block's other lines.
#   readme_shell.sh README COMMAND_DIR SCRATCH
set -euo pipefail
readme=$1
PATH="$2:$PATH"
scratch=$3
block=$(sed -n '/^### From the shell$/,$p' "$readme" | sed -n '/^```sh$/,/^```$/{p;/^```$/q}' | sed '1d;$d')
[ -n "$block" ] || { echo "README.md shows no shell session under 'From the shell'" >&2; exit 1; }
commands=$(printf '%s\n' "$block" | sed -n 's/^\$ //p')
expected=$(printf '%s\n' "$block" | grep -v '^\$ ' || true)
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
printed=$(bash -euo pipefail -c "$commands")
if [ "$printed" != "$expected" ]; then
  echo "the README's shell session printed:" >&2
  printf '%s\n' "$printed" >&2
  echo "where the README shows:" >&2
  printf '%s\n' "$expected" >&2
  exit 1
fi
