#!/usr/bin/env bash
# The bash completion, in a real bash: completion.sh COMPLETION COMMAND_DIR.
# Each case completes a command line as bash would at its last word, and
# checks what COMPREPLY holds.
set -euo pipefail
completion=$1
PATH="$2:$PATH"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'anno\n2009\nnominativo\nbrondilo morvek\nanni\n3\n' >store.txt
touch other.txt
# shellcheck source=/dev/null
. "$completion"
failed=0
# expect WANTED WORDS...: completes WORDS, the last being the word under
# the cursor, and compares the replies, sorted and joined by spaces.
expect() {
  local wanted=$1 got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _filestesto || : # its status means nothing: bash reads COMPREPLY
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$wanted" ]; then
    echo "completing '$*': '$got', not '$wanted'" >&2
    failed=1
  fi
}
expect 'get' filestesto g
expect 'set' filestesto se
expect '--help --version apply check empty get incr list put set unset' filestesto ''
expect '--help --version' filestesto --
expect 'put' filestesto --help pu
expect '--int' filestesto get --i
expect '--double --help --int --long' filestesto put --
expect '--json' filestesto list --j
expect "--null" filestesto list --n
expect '--help' filestesto unset -
expect 'store.txt' filestesto get sto
expect 'other.txt store.txt' filestesto list ''
expect 'anni anno' filestesto get store.txt an
expect 'nominativo' filestesto unset store.txt n
expect 'anni anno' filestesto set --int store.txt an
expect 'anni anno' filestesto set store.txt x 1 an
expect '' filestesto set store.txt x 1 anno ''
expect 'nominativo' filestesto unset store.txt anno n
expect 'anni anno' filestesto incr store.txt an
expect '' filestesto incr store.txt anno ''
expect '--help --null -z' filestesto apply -
expect '' filestesto get store.txt anno ''
expect '' filestesto get missing.txt a
exit "$failed"
