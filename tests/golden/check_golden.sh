#!/bin/sh
# Runs every case of cases.sh through simhost and compares its standard output, standard
# error, exit status and the files it wrote, byte for byte, with the record in expected/.
# With --record as the last argument it writes the record instead.
#   check_golden.sh SIMHOST FAKE_GNUPLOT SUM_MODULE SOURCE_DIR SCRATCH [--record]
set -u
simhost=$1 gnuplot_exe=$2 SUM=$3 here=$4 scratch=$5 mode=${6:-check}
IN=$here/inputs
GNUPLOT=$gnuplot_exe
expected=$here/expected
bin=$(dirname "$simhost")
rm -rf "$scratch" && mkdir -p "$scratch/got" || exit 1
failed=0

# What differs from one build or machine to the next is written as a name: the folders, the
# version the module carries and the temporary files' random part.
normalise() {
  sed -e "s#$IN#@IN@#g" -e "s#$SUM#@SUM@#g" -e "s#$scratch/out#@OUT@#g" -e "s#$bin#@BIN@#g" -e "s#$gnuplot_exe#@GNUPLOT@#g" \
      -e 's#0x[0-9a-f]\{4,\}#0x@#g' -e 's#\.tmp-[0-9a-zA-Z]*#.tmp-@#g' \
      -e 's#"version": *"[^"]*"#"version": "@VERSION@"#g' \
      -e 's#^\(simhost\|module\|version\)\( *:\{0,1\} \)[0-9][0-9.]*[^ ]*$#\1\2@VERSION@#'
}

golden() {
  name=$1 stdin=$2
  shift 2
  OUT=$scratch/out
  rm -rf "$OUT" && mkdir -p "$OUT"
  got=$scratch/got/$name
  mkdir -p "$got"
  if [ "$stdin" = - ]; then
    (cd "$OUT" && "$simhost" "$@" </dev/null >"$got/stdout" 2>"$got/stderr")
  else
    (cd "$OUT" && "$simhost" "$@" <"$IN/$stdin" >"$got/stdout" 2>"$got/stderr")
  fi
  echo $? >"$got/status"
  for f in stdout stderr; do normalise <"$got/$f" >"$got/$f.n" && mv "$got/$f.n" "$got/$f"; done
  for f in "$OUT"/*; do
    [ -e "$f" ] || continue
    case $f in
      *.png) normalise <"$f" >"$got/file-$(basename "$f")" ;;
      *) cp "$f" "$got/file-$(basename "$f")" ;;
    esac
  done
  if [ "$mode" = --record ]; then
    rm -rf "${expected:?}/$name" && mkdir -p "$expected" && cp -r "$got" "$expected/$name"
  elif ! diff -r "$expected/$name" "$got" >"$scratch/diff" 2>&1; then
    echo "golden case $name differs from its record:"
    head -n 40 "$scratch/diff"
    failed=1
  fi
}

. "$here/cases.sh"
if [ "$mode" = --record ]; then echo "recorded in $expected"; exit 0; fi
# A record whose case is gone is a record of nothing.
for d in "$expected"/*; do
  [ -d "$scratch/got/$(basename "$d")" ] || { echo "record $(basename "$d") has no case"; failed=1; }
done
[ $failed = 0 ] && echo "every golden case is as recorded"
exit $failed
