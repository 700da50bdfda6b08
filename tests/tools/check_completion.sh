#!/usr/bin/env bash
# check_completion.sh COMPLETION SIMHOST
#
# Completes simhost command lines with the bash completion as bash-completion
# loads it and checks what each offers: the commands, a command's own
# options (and not another's), the values of --format and --override, and
# nothing after an option that takes a number.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
simhost="$2"
failures=0
# expect WANT WORD...: the completions of the command line WORD... (the last
# is the word being completed).
expect() {
  local want="$1"
  shift
  COMP_WORDS=("$simhost" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _simhost
  local got
  # In the order bash shows them: sorted.
  got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')"
  if [ "$got" != "$want" ]; then
    echo "simhost $*: offered '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}
expect "bench demo report run" ""
expect "report run" r
expect "--steps --steps-per-call" run --st
expect "--steps-per-call" run --steps-
expect "--samples --seed" report --s
expect "" report --jobs
expect "--version" --v
expect "csv npy raw" run --fl 24 --format ""
expect "double" run --override d
expect "" run --width ""
expect "--json" bench --fl 20 --j
# File names after an option that takes a file, from the current folder.
cd "$(mktemp -d)"
touch motors.csv motors.npy
expect "motors.csv motors.npy" run --in mot
expect "motors.npy" run --out motors.n
((failures == 0)) || { echo "check_completion.sh: $failures completions differ"; exit 1; }
echo "check_completion.sh: every completion as expected"
