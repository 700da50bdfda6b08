#!/bin/sh
# The Xcos demo against simhost's: the same phasor, angles and Q format, so
# the table and the largest errors must be the same lines as `simhost demo`
# prints, and the demo's CSV run through `simhost run` the same words.
# Usage: check_demo.sh SCILAB XCOS_DIR SIMHOST
SCILAB=$1
BQX_XCOS_DIR=$2
SIMHOST=$3
. "$(dirname "$0")/scilab_session.sh"

BRENNOQUAX_DEMO_CSV="$WORK/demo.csv" run_scilab "$BQX_XCOS_DIR/demos/demo.sce" >"$WORK/xcos.txt"
"$SIMHOST" demo >"$WORK/simhost.txt"
table() { sed -n '/^step /,/ LSB (1 LSB/p' "$1"; }
table "$WORK/simhost.txt" >"$WORK/simhost.table"
table "$WORK/xcos.txt" >"$WORK/xcos.table"
if [ ! -s "$WORK/xcos.table" ]; then
  echo "the Xcos demo printed no table:"
  cat "$WORK/xcos.txt"
  exit 1
fi
if ! diff -u "$WORK/simhost.table" "$WORK/xcos.table"; then
  echo "the Xcos demo's table differs from simhost demo's (- simhost, + Xcos)"
  exit 1
fi
echo "the table and the largest errors are simhost demo's, line for line"

{ echo d,q,theta; tail -n +2 "$WORK/demo.csv" | cut -d, -f3-5; } >"$WORK/demo.in.csv"
{ echo alpha,beta; tail -n +2 "$WORK/demo.csv" | cut -d, -f6-7; } >"$WORK/demo.out.csv"
"$SIMHOST" run --fl 24 --width 8 --in "$WORK/demo.in.csv" --out "$WORK/demo.simhost.csv"
if ! cmp -s "$WORK/demo.out.csv" "$WORK/demo.simhost.csv"; then
  echo "the demo's CSV differs from simhost run on its inputs:"
  diff "$WORK/demo.simhost.csv" "$WORK/demo.out.csv" | head -10
  exit 1
fi
echo "its $(($(wc -l <"$WORK/demo.out.csv") - 1)) elements in CSV are simhost run's, word for word"
