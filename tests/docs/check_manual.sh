#!/usr/bin/env bash
# check_manual.sh --simhost PROGRAM PAGE
#
# Holds simhost's manual page to its help: the page has the sections a manual
# page has; every option that `PROGRAM --help` lists is an item of the page's
# "Options of every command", every further option of `PROGRAM COMMAND --help`
# an item of the command's own subsection of OPTIONS, and no item names an
# option the help does not list. With groff, the page renders without a
# warning.
set -euo pipefail
simhost=""
page=""
while (($#)); do
  case "$1" in
  --simhost) simhost="$2"; shift 2 ;;
  *) page="$1"; shift ;;
  esac
done
[ -x "$simhost" ] && [ -f "$page" ] || { echo "usage: check_manual.sh --simhost PROGRAM PAGE" >&2; exit 2; }

problems=0
problem() { echo "$page: $*"; problems=$((problems + 1)); }

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qE "^\.SH \"?$section\"?\$" "$page" || problem "no section $section"
done

# listed HELP: the long options of a help text, one a line.
listed() { grep -oE '^ +(-[A-Za-z0-9], ?)?--[a-z][a-z0-9-]*' <<<"$1" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
# items SUBSECTION: the options the items of that subsection of OPTIONS name.
items() {
  awk -v want="$1" '
    /^\.SH/ { sh = $0; ss = ""; prev = ""; next }
    /^\.SS/ { ss = substr($0, 5); gsub(/"/, "", ss); prev = ""; next }
    prev == ".TP" && sh == ".SH OPTIONS" && ss == want { print }
    { prev = $0 }' "$page" | sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u || true
}
# compare WHERE SUBSECTION HELP-OPTIONS
compare() {
  local where="$1" subsection="$2" help="$3" documented option
  documented="$(items "$subsection")"
  for option in $help; do
    grep -qxF -- "$option" <<<"$documented" || problem "does not name $where $option"
  done
  for option in $documented; do
    grep -qxF -- "$option" <<<"$help" ||
      problem "names $where $option, which its help does not list"
  done
}

top="$("$simhost" --help)"
common="$(listed "$top")"
compare "simhost" "Options of every command" "$common"
commands="$(awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' <<<"$top")"
[ -n "$commands" ] || problem "$simhost --help lists no commands"
for command in $commands; do
  grep -qE "^\.SS \"?$command\"?\$" "$page" || { problem "has no subsection $command"; continue; }
  own="$(comm -23 <(listed "$("$simhost" "$command" --help)") <(grep -vx -- --version <<<"$common"))"
  compare "simhost $command" "$command" "$own"
done
if grep -q 'SIMHOST_GNUPLOT' <<<"$("$simhost" run --help 2>/dev/null || true)"; then
  awk '/^\.SH ENVIRONMENT/ { on = 1; next } /^\.SH/ { on = 0 } on' "$page" | grep -q SIMHOST_GNUPLOT ||
    problem "ENVIRONMENT does not name SIMHOST_GNUPLOT"
fi
if command -v groff >/dev/null; then
  warnings="$(groff -man -ww -z "$page" 2>&1 || true)"
  [ -z "$warnings" ] || problem "groff warns: $warnings"
fi

if ((problems)); then
  echo "check_manual.sh: $problems problems with $page"
  exit 1
fi
echo "check_manual.sh: $page names the options of simhost and of every command, and no other"
