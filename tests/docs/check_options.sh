#!/usr/bin/env bash
# check_options.sh --simhost PROGRAM DOC
#
# Fails when an option that simhost's help lists, for the program or for any
# of its commands, is not named in DOC (the simhost guide): a new option is
# documented, or this test says which one is not.
set -euo pipefail
simhost=""
doc=""
while (($#)); do
  case "$1" in
  --simhost) simhost="$2"; shift 2 ;;
  *) doc="$1"; shift ;;
  esac
done
[ -x "$simhost" ] && [ -f "$doc" ] || { echo "usage: check_options.sh --simhost PROGRAM DOC" >&2; exit 2; }

# options HELP: the long options of a help text, one a line.
options() { grep -oE '^ +(-[A-Za-z0-9], ?)?--[a-z][a-z0-9-]*' <<<"$1" | grep -oE -- '--[a-z][a-z0-9-]*'; }

top="$("$simhost" --help)"
commands="$(awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' <<<"$top")"
[ -n "$commands" ] || { echo "check_options.sh: $simhost --help lists no commands"; exit 1; }
missing=0
checked=0
check() {
  local where="$1" option
  while read -r option; do
    checked=$((checked + 1))
    if ! grep -qF -- "$option" "$doc"; then
      echo "$doc does not name $where $option"
      missing=$((missing + 1))
    fi
  done < <(options "$2")
}
check "simhost" "$top"
for command in $commands; do
  check "simhost $command" "$("$simhost" "$command" --help)"
done
if ((missing)); then
  echo "check_options.sh: $missing options of simhost's help are not in $doc"
  exit 1
fi
echo "check_options.sh: $doc names all $checked options of simhost and its commands"
