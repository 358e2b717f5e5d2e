#!/usr/bin/env bash
# The bash completions of korvent, korvent-nodes and korvent-digest, line by line as a user
# types them:
#   completion.sh COMPLETION_DIR
set -euo pipefail
source "$1/korvent"
source "$1/korvent-nodes"
source "$1/korvent-digest"
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch alpha.nd alpha.txt beta

failures=0
# The words offered for the line (the cursor at its end), sorted, against the expected ones.
check() {
  local line=$1 expected=$2 function
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
  "$function" || true  # compopt fails outside a real completion; COMPREPLY is what counts
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [ "$offered" != "$expected" ]; then
    echo "'$line': offered '$offered', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

check "korvent " "--help --no-log --no-mouse --terminal-palette --top-left --version"
check "korvent --t" "--terminal-palette --top-left"
check "korvent --n" "--no-log --no-mouse"
check "korvent --no-mouse --top-left --no" "--no-log"
check "korvent al" ""
check "korvent-nodes " "list make"
check "korvent-nodes m" "make"
check "korvent-nodes --h" "--help"
check "korvent-nodes --version l" "list"
check "korvent-nodes -- m" "make"
check "korvent-nodes make al" "alpha.nd alpha.txt"
check "korvent-nodes list b" "beta"
check "korvent-nodes make - " ""
check "korvent-nodes list alpha.nd " ""
check "korvent-digest al" "alpha.nd alpha.txt"
check "korvent-digest alpha.nd b" "beta"
check "korvent-digest --v" "--version"
check "korvent-digest -- " "alpha.nd alpha.txt beta"

[ "$failures" -eq 0 ] && echo "every completion as expected"
