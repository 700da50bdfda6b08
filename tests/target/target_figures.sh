#!/usr/bin/env bash
# target_figures.sh [--check DOC CORE] NM SIZE OBJECTS PROGRAM LOG QEMU [QEMU-OPTION...]
#
# Prints the kernel's size on the target (the code and the constant tables of its objects,
# OBJECTS separated by '|') and, for every path of the table of paths on this core, the
# instructions per element of the inverse Park loop, the code bytes of the path's loop and the
# stack it takes (from the compiler's stack-usage file beside each object). PROGRAM
# (inverse_park_instruction_count) runs under QEMU with one instruction per translated block and
# the execution log in LOG, so that each log line is one executed instruction; the lines
# between the program's marks are the ones of each call.
#
# With --check, it then compares what it printed with what the document DOC states: the rows
# "| CORE | path | instructions | code bytes | stack bytes |" of its table of figures (one for
# each path of this core, no more) and every "N-byte sine table". It names each figure that
# differs, with both values, and fails if any does.
set -euo pipefail
doc='' core=''
if [ "${1-}" = --check ]; then
  doc=$2 core=$3
  shift 3
fi
nm=$1 size=$2 objects=$3 program=$4 log=$5
shift 5
elements=256

echo "kernel code and tables on the target:"
IFS='|' read -r -a files <<<"$objects"
stack_files=()
for object in "${files[@]}"; do
  # The sine table is in every object that reads it and once in a program: counted apart.
  "$size" -A "$object" | awk -v name="$(basename "$object" .obj)" '
    $1 ~ /^\.text/ { code += $2 }
    $1 ~ /^\.rodata/ && $1 !~ /kSinTableQ30/ { table += $2 }
    END { if (code + table > 0) printf "  %-20s %5d bytes of code, %5d bytes of other tables\n", name, code, table }'
  [ -s "${object%.obj}.su" ] && stack_files+=("${object%.obj}.su")
done
sine_table=$("$nm" -S -C -t d "$program" | awk '$4 == "bqx::kSinTableQ30" { print $2 + 0 }')
echo "  the sine table: $sine_table bytes"

# The program names each call it measures on a line ("path NAME ADDRESS", "call NAME ELEMENTS",
# "same NAME ELEMENTS"), in the order of the calls; a path's address is that of its loop (bit 0
# set: Thumb code). The log goes through a pipe to the count as QEMU writes it: hundreds of
# megabytes that no file needs to hold.
rm -f "$log" "$log.counts"
mkfifo "$log"
awk '
  /^Trace/ {
    mark = $NF == "countMark"
    if (mark && !inMark) ++marks
    inMark = mark
    if (!mark && marks % 2 == 1) ++count[(marks + 1) / 2]
  }
  END { for (i = 1; i <= marks / 2; ++i) print count[i] }' "$log" >"$log.counts" &
counter=$!
mapfile -t measured < <("$@" -singlestep -d exec,nochain -D "$log" -kernel "$program" |
  grep -E '^(path|call|same) ')
wait "$counter"
counts=$(cat "$log.counts")
rm -f "$log" "$log.counts"
mapfile -t count <<<"$counts"
if [ "${#count[@]}" -ne "${#measured[@]}" ]; then
  echo "target_figures: ${#measured[@]} calls named, ${#count[@]} calls counted" >&2
  exit 1
fi
named=() calls=()
for i in "${!measured[@]}"; do
  read -r kind rest <<<"${measured[$i]}"
  if [ "$kind" = path ]; then
    named+=("$rest")
    pathCount+=("${count[$i]}")
  else
    calls+=("$kind $rest ${count[$i]}")
  fi
done
count=("${pathCount[@]}")

echo "per path (fl 24, $elements pseudo-random elements):"
printf '| path | instructions per element | code bytes of its loop | stack bytes |\n|---|---|---|---|\n'
rows=""
for i in "${!named[@]}"; do
  read -r name address <<<"${named[$i]}"
  # The loop's symbol at that address.
  where=$((address & ~1))
  read -r bytes function < <("$nm" -S -C -t d "$program" |
    awk -v a="$where" '$1 + 0 == a && $3 ~ /^[TtWw]$/ { size = $2 + 0; $1 = $2 = $3 = ""; sub(/^ +/, ""); print size, $0; exit }')
  qualified=${function%%(*}
  stack=$(cat "${stack_files[@]}" | awk -F '\t' -v f="$qualified" '
    { name = $1; sub(/\(.*$/, "", name); n = split(name, part, /[ :]/) }
    { qualified = part[n - 2] "::" part[n] }
    qualified == f { print $2; exit }')
  rows+=$(awk -v n="$name" -v c="${count[$i]}" -v e="$elements" -v b="$bytes" -v s="${stack:-?}" \
    'BEGIN { printf "| %s | %.1f | %d | %s |", n, c / e, b, s }')$'\n'
done
printf '%s' "$rows"

# The calls: each "same" name and width over every word it was measured on (the pseudo-random
# words, every table step, the edge words, the vector file), its count the same for every one
# or its range; the array call over 256 elements once.
echo "per call (fl 24; whether the count is the same for every word at each fl: the pseudo-random"
echo "words, every table step and the edge words at fl 24, and the vector file at every fl):"
printf '| call | elements | instructions per call | instructions per element | the same for every word |\n|---|---|---|---|---|\n'
callRows=$(printf '%s\n' "${calls[@]}" | awk '
  # kind name elements fl count: the figure at fl 24, the same for every word at each fl.
  { key = $2 " " $3; at = key " " $4; n = $5
    if (!(key in kind)) { order[++keys] = key; kind[key] = $1; varies[key] = 0 }
    if ($4 == 24 && !(key in figure)) figure[key] = n
    if (!(at in first)) first[at] = n
    else if (first[at] != n) {
      varies[key] = 1
      if (!(key in lo) || n < lo[key]) lo[key] = n
      if (!(key in hi) || n > hi[key]) hi[key] = n
      if (first[at] < lo[key]) lo[key] = first[at]
      if (first[at] > hi[key]) hi[key] = first[at]
    } }
  END {
    for (i = 1; i <= keys; ++i) {
      k = order[i]; split(k, part, " ")
      same = kind[k] == "call" ? "-" : varies[k] ? "no (" lo[k] "-" hi[k] ")" : "yes"
      printf "| %s | %d | %d | %.1f | %s |\n", part[1], part[2], figure[k], figure[k] / part[2], same
    }
  }')
callRows+=$'\n'
printf '%s' "$callRows"
[ -n "$doc" ] || exit 0

# The rows printed above against the document's.
awk -F '|' -v doc="$doc" -v core="$core" -v rows="$rows" -v calls="$callRows" -v sine="$sine_table" '
  function cell(i,    v) { v = $i; gsub(/^ +| +$/, "", v); return v }
  function differ(what, documented, built) {
    printf "%s: %s: %s in the document, %s from the build\n", doc, what, documented, built
    ++differing
  }
  BEGIN {
    split("instructions per element|code bytes of its loop|stack bytes", column, "|")
    paths = split(rows, row, "\n") - 1
    for (p = 1; p <= paths; ++p) {
      $0 = row[p]
      order[p] = cell(2)
      for (i = 1; i <= 3; ++i) built[cell(2), i] = cell(i + 2)
    }
    split("instructions per call|instructions per element|the same for every word", callColumn, "|")
    callCount = split(calls, callRow, "\n") - 1
    for (p = 1; p <= callCount; ++p) {
      $0 = callRow[p]
      callKey[p] = cell(2) ", " cell(3)
      for (i = 1; i <= 3; ++i) callBuilt[callKey[p], i] = cell(i + 3)
    }
  }
  NF == 8 && cell(2) == core {
    key = cell(3) ", " cell(4)
    if (!((key, 1) in callBuilt)) {
      printf "%s: a row for %s %s, a call this core does not measure\n", doc, core, key
      ++differing
      next
    }
    callDocumented[key] = 1
    for (i = 1; i <= 3; ++i)
      if (cell(i + 4) != callBuilt[key, i]) differ(core " " key " elements, " callColumn[i], cell(i + 4), callBuilt[key, i])
  }
  NF == 7 && cell(2) == core {
    path = cell(3)
    if (!((path, 1) in built)) {
      printf "%s: a row for %s %s, a path this core does not have\n", doc, core, path
      ++differing
      next
    }
    documented[path] = 1
    for (i = 1; i <= 3; ++i)
      if (cell(i + 3) != built[path, i]) differ(core " " path ", " column[i], cell(i + 3), built[path, i])
  }
  {
    text = $0
    while (match(text, /[0-9]+-byte sine table/)) {
      bytes = substr(text, RSTART, RLENGTH) + 0
      if (bytes != sine) differ("the sine table, bytes", bytes, sine)
      text = substr(text, RSTART + RLENGTH)
    }
  }
  END {
    for (i = 1; i <= paths; ++i)
      if (!(order[i] in documented)) {
        printf "%s: no row for %s %s (the build: %s instructions per element, %s code bytes, %s stack bytes)\n",
               doc, core, order[i], built[order[i], 1], built[order[i], 2], built[order[i], 3]
        ++differing
      }
    for (i = 1; i <= callCount; ++i)
      if (!(callKey[i] in callDocumented)) {
        printf "%s: no row for %s %s elements (the build: %s | %s | %s)\n", doc, core, callKey[i],
               callBuilt[callKey[i], 1], callBuilt[callKey[i], 2], callBuilt[callKey[i], 3]
        ++differing
      }
    if (differing) {
      printf "target_figures.sh: %s does not give the figures of %s that the build gives (differences: %d); after a deliberate change, copy the rows above into it\n",
             doc, core, differing
      exit 1
    }
    printf "the figures of %s in %s are those of the build\n", core, doc
  }' "$doc"
