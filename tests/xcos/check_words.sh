#!/bin/sh
# The block in Xcos against simhost, word for word: the diagrams of words.sce
# in one Scilab session, then `simhost run` on the inputs each block was fed,
# with its fraction length and width; every alpha and beta word must be the
# same. A difference is shown with its row, its input words and both output
# words in hex.
# Usage: check_words.sh SCILAB XCOS_DIR SIMHOST
SCILAB=$1
BQX_XCOS_DIR=$2
SIMHOST=$3
. "$(dirname "$0")/scilab_session.sh"

run_scilab "$(dirname "$0")/words.sce"
[ -s "$WORK/runs.txt" ] || { echo "words.sce named no run"; exit 1; }
failed=0
while read -r name fl width; do
  run="$WORK/$name"
  "$SIMHOST" run --fl "$fl" --width "$width" --in "$run.in.csv" --out "$run.simhost.csv" 2>/dev/null
  if cmp -s "$run.out.csv" "$run.simhost.csv"; then
    echo "$name (fl $fl, width $width): $(($(wc -l <"$run.out.csv") - 1)) elements, every word as simhost's"
    continue
  fi
  failed=1
  echo "$name (fl $fl, width $width): Xcos and simhost differ; the first rows that do:"
  paste -d, "$run.in.csv" "$run.out.csv" "$run.simhost.csv" | awk -F, '
    function hex(x, s, i) {
      if (x < 0) x += 4294967296
      for (i = 0; i < 8; i++) { s = substr("0123456789ABCDEF", x % 16 + 1, 1) s; x = int(x / 16) }
      return "0x" s
    }
    NR == 1 { next }
    $4 != $6 || $5 != $7 {
      printf "  row %d: d %s q %s theta %s: xcos alpha %s beta %s, simhost alpha %s beta %s\n",
        NR - 1, hex($1), hex($2), hex($3), hex($4), hex($5), hex($6), hex($7)
      if (++shown == 5) exit
    }'
done <"$WORK/runs.txt"
exit $failed
