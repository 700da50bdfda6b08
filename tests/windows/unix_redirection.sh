#!/usr/bin/env bash
# unix_redirection.sh SIMHOST.EXE [EMULATOR...]: simhost.exe under Wine with
# its standard streams redirected by the Unix shell, whose handles give Wine
# no file identity. A file on disk as standard input or output, beside an
# --in or --out file, may be that file: simhost refuses before it writes, and
# the input keeps its bytes. A pipe is no file and runs.
set -euo pipefail
simhost="$1"
shift
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
input=$'d,q,theta\n8388608,-4194304,1398101\n'
output=$'alpha,beta\n9361900,561929\n'
failures=0

fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

# expect_refusal NAME MESSAGE COMMAND...: the command, with A.csv as the input
# (written by a call of `reset` before, since the call's redirections open
# it), ends with status 1 and MESSAGE, and A.csv keeps its bytes.
reset() {
  printf '%s' "$input" >A.csv
}
expect_refusal() {
  local name="$1" message="$2" status=0
  shift 2
  "$@" 2>err.txt || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, expected 1"
  [ "$(cat err.txt)" = "simhost: $message" ] || fail "$name: stderr: $(cat err.txt)"
  [ "$(cat A.csv; echo .)" = "$input." ] || fail "$name: A.csv was written: $(cat A.csv)"
}

stdin_is_input='standard input may be the same file as --out A.csv: the system does not say which file standard input is; name it with --in FILE instead'
reset
expect_refusal '--out A.csv <A.csv' "$stdin_is_input" \
  "$@" "$simhost" run --fl 24 --out A.csv <A.csv
reset
expect_refusal '--out ./A.csv <A.csv' \
  "${stdin_is_input//--out A.csv/--out ./A.csv}" \
  "$@" "$simhost" run --fl 24 --out ./A.csv <A.csv
reset
expect_refusal '--in A.csv --out - 1<>A.csv' \
  'standard output may be the same file as --in A.csv: the system does not say which file standard output is; name it with --out FILE instead' \
  "$@" "$simhost" run --fl 24 --in A.csv --out - 1<>A.csv

# A file that does not exist yet is no stream's file; named files, and a pipe
# on standard input, run.
reset
"$@" "$simhost" run --fl 24 --out B.csv <A.csv || fail "--out B.csv <A.csv: status $?"
[ "$(cat B.csv; echo .)" = "$output." ] || fail "--out B.csv <A.csv holds: $(cat B.csv)"
rm -f B.csv
"$@" "$simhost" run --fl 24 --in A.csv --out B.csv || fail "--in A.csv --out B.csv: status $?"
[ "$(cat B.csv; echo .)" = "$output." ] || fail "--out B.csv holds: $(cat B.csv)"
rm -f B.csv
cat A.csv | "$@" "$simhost" run --fl 24 --out B.csv || fail "a pipe into --out B.csv: status $?"
[ "$(cat B.csv; echo .)" = "$output." ] || fail "a pipe into --out B.csv: $(cat B.csv)"

left="$(ls | grep -v -x -e A.csv -e B.csv -e err.txt || true)"
[ -z "$left" ] || fail "files left: $left"
[ "$failures" -eq 0 ] || exit 1
echo "unix_redirection.sh: every case as expected"
