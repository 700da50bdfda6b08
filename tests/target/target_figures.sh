#!/usr/bin/env bash
# target_figures.sh [--check DOC] CORE NM SIZE OBJECTS PROGRAM LOG QEMU [QEMU-OPTION...]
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
doc=''
if [ "${1-}" = --check ]; then
  doc=$2
  shift 2
fi
core=$1 nm=$2 size=$3 objects=$4 program=$5 log=$6
shift 6
objdump=${nm%nm}objdump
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

# The instructions of a call are its own, from its first to its return; the caller's set-up of
# the arguments and its bl are the measuring program's.
# The program names each call it measures on a line ("path NAME ADDRESS", "call NAME ELEMENTS",
# "same NAME ELEMENTS"), in the order of the calls; a path's address is that of its loop (bit 0
# set: Thumb code). The log goes through a pipe to the count as QEMU writes it: hundreds of
# megabytes that no file needs to hold.
rm -f "$log" "$log.counts"
mkfifo "$log"
# Beside the count, a cycle estimate: every executed instruction (its address in the log, its
# mnemonic from the disassembly) priced with the core's documented timings (cycleCosts below);
# a branch is taken when the next instruction is not the one after it.
"$objdump" -d "$program" >"$log.disassembly"
awk -v core="$core" '
  function hex(text,    i, v) {
    v = 0
    for (i = 1; i <= length(text); ++i) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return v
  }
  function cost(m, ops, taken,    n, list, part, i, r) {
    if (!(core in branchTaken)) return 0
    if (m ~ /^(b|bl|blx|bx)(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?$/ || m ~ /^cbn?z$/)
      return taken ? (m ~ /^bl/ ? branchLink[core] : branchTaken[core]) : 1
    if (m ~ /^(push|pop|ldm|stm)/) {
      # 1 + the registers moved, and a taken branch for a pop of pc
      list = ops; sub(/^[^{]*\{/, "", list); sub(/\}.*$/, "", list)
      n = split(list, part, ",")
      r = 0
      for (i = 1; i <= n; ++i) r += part[i] ~ /-/ ? 1 + substr(part[i], index(part[i], "-") + 2) - substr(part[i], index(part[i], "r") + 1) : 1
      return 1 + r + (ops ~ /pc/ && m ~ /^(pop|ldm)/ ? branchTaken[core] - 1 : 0)
    }
    if (m ~ /^(ldrd|strd)$/) return 3
    if (m ~ /^ldr/) return load[core]
    if (m ~ /^str/) return store[core]
    if (m ~ /^(smull|umull|smlal|umlal)$/) return longMultiply[core]
    if (m ~ /^(mla|mls)$/) return multiplyAccumulate[core]
    if (m ~ /^v/) return 0
    return 1
  }
  BEGIN {
    # Cycles from the cores technical reference manuals (M0: single-cycle multiplier; M3: the
    # middle of smulls 3 to 5; M33 taken as the M4), a taken branch as 1 + a refill of 2.
    split("M0 M3 M4 M33", cores, " ")
    split("3 3 3 3", t, " "); split("4 3 3 3", l, " "); split("2 2 2 2", ld, " ")
    split("2 2 1 1", st, " "); split("0 4 1 1", lm, " "); split("1 2 1 1", ma, " ")
    for (i = 1; i <= 4; ++i) {
      branchTaken[cores[i]] = t[i]; branchLink[cores[i]] = l[i]; load[cores[i]] = ld[i]
      store[cores[i]] = st[i]; longMultiply[cores[i]] = lm[i]; multiplyAccumulate[cores[i]] = ma[i]
    }
  }
  FILENAME != "-" && FNR == NR && /^ *[0-9a-f]+:\t/ {
    split($0, f, "\t")
    a = f[1]; gsub(/[ :]/, "", a)
    raw = f[2]; gsub(/ /, "", raw)
    m = f[3]; sub(/\.(w|n)$/, "", m)
    address = sprintf("%08x", hex(a))
    mnemonic[address] = m; operands[address] = f[4]
    after[address] = sprintf("%08x", hex(a) + length(raw) / 2)
    next
  }
  /^Trace/ {
    split($0, b, "/")
    pc = b[2]
    if (havePrevious && countingPrevious)
      cycles[previousCall] += cost(mnemonic[previous], operands[previous], pc != after[previous])
    mark = $NF == "countMark"
    if (mark && !inMark) ++marks
    inMark = mark
    # Only the call itself: not the measuring program around it (its own functions, in its
    # anonymous namespace and targetMain), which sets up the arguments and makes the call.
    harness = $NF ~ /^_ZN12_GLOBAL__N_1/ || $NF == "_Z10targetMainv"
    countingPrevious = !mark && !harness && marks % 2 == 1
    if (countingPrevious) { ++count[(marks + 1) / 2]; previousCall = (marks + 1) / 2 }
    previous = pc; havePrevious = 1
  }
  END { for (i = 1; i <= marks / 2; ++i) print count[i], cycles[i] + 0 }' "$log.disassembly" "$log" >"$log.counts" &
counter=$!
mapfile -t measured < <("$@" -singlestep -d exec,nochain -D "$log" -kernel "$program" |
  grep -E '^(path|call|same) ')
wait "$counter"
counts=$(cat "$log.counts")
rm -f "$log" "$log.counts" "$log.disassembly"
mapfile -t count <<<"$counts"
if [ "${#count[@]}" -ne "${#measured[@]}" ]; then
  echo "target_figures: ${#measured[@]} calls named, ${#count[@]} calls counted" >&2
  exit 1
fi
named=() calls=()
for i in "${!measured[@]}"; do
  read -r kind rest <<<"${measured[$i]}"
  read -r instructions cycles <<<"${count[$i]}"
  if [ "$kind" = path ]; then
    named+=("$rest")
    pathCount+=("$instructions")
  else
    calls+=("$kind $rest $instructions $cycles")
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
  if [ "${stack:-0}" = 0 ]; then
    # A loop written in assembly (a naked function, which the compiler counts as 0): the bytes
    # its pushes and stack adjustments take, from its disassembly.
    stack=$("$objdump" -d --start-address="$where" --stop-address="$((where + bytes))" "$program" |
      awk -F '\t' '
        $3 ~ /^(push|stmdb)/ && ($3 == "push" || $4 ~ /^sp!/) {
          list = $4; sub(/^[^{]*\{/, "", list); sub(/\}.*$/, "", list)
          n = split(list, part, ",")
          for (i = 1; i <= n; ++i) {
            if (part[i] ~ /-/) { split(part[i], range, "-"); gsub(/[^0-9]/, "", range[1]); gsub(/[^0-9]/, "", range[2]); words += range[2] - range[1] + 1 }
            else words += 1
          }
        }
        $3 ~ /^sub/ && $4 ~ /^sp, (sp, )?#/ { v = $4; sub(/.*#/, "", v); extra += v + 0 }
        END { print words * 4 + extra }')
  fi
  rows+=$(awk -v n="$name" -v c="${count[$i]}" -v e="$elements" -v b="$bytes" -v s="${stack:-?}" \
    'BEGIN { printf "| %s | %.1f | %d | %s |", n, c / e, b, s }')$'\n'
done
printf '%s' "$rows"

# The calls: each "same" name and width over every word it was measured on (the pseudo-random
# words, every table step, the edge words, the vector file), its count the same for every one
# or its range; the array call over 256 elements once.
echo "per call (fl 24; whether the count is the same for every word at each fl: the pseudo-random"
echo "words, every table step and the edge words at fl 24, and the vector file at every fl):"
echo "cycles per call: an estimate, the executed instructions priced with the core's documented"
echo "timings (none for the M7 and M55, which issue two instructions or run vector beats at once)"
printf '| call | elements | instructions per call | instructions per element | the same for every word | cycles per call (estimate) |\n|---|---|---|---|---|---|\n'
callRows=$(printf '%s\n' "${calls[@]}" | awk -v priced="$([[ "$core" =~ ^M(0|3|4|33)$ ]] && echo 1 || echo 0)" '
  # kind name elements fl count cycles: the figures at fl 24, the same for every word at each fl.
  { key = $2 " " $3; at = key " " $4; n = $5
    if (!(key in kind)) { order[++keys] = key; kind[key] = $1; varies[key] = 0 }
    if ($4 == 24 && !(key in figure)) { figure[key] = n; cycles[key] = $6 }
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
      printf "| %s | %d | %d | %.1f | %s | %s |\n", part[1], part[2], figure[k], figure[k] / part[2], same,
             priced ? cycles[k] : "-"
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
    split("instructions per call|instructions per element|the same for every word|cycles per call (estimate)", callColumn, "|")
    callCount = split(calls, callRow, "\n") - 1
    for (p = 1; p <= callCount; ++p) {
      $0 = callRow[p]
      callKey[p] = cell(2) ", " cell(3)
      for (i = 1; i <= 4; ++i) callBuilt[callKey[p], i] = cell(i + 3)
    }
  }
  NF == 9 && cell(2) == core {
    key = cell(3) ", " cell(4)
    if (!((key, 1) in callBuilt)) {
      printf "%s: a row for %s %s, a call this core does not measure\n", doc, core, key
      ++differing
      next
    }
    callDocumented[key] = 1
    for (i = 1; i <= 4; ++i)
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
        printf "%s: no row for %s %s elements (the build: %s | %s | %s | %s)\n", doc, core, callKey[i],
               callBuilt[callKey[i], 1], callBuilt[callKey[i], 2], callBuilt[callKey[i], 3], callBuilt[callKey[i], 4]
        ++differing
      }
    if (differing) {
      printf "target_figures.sh: %s does not give the figures of %s that the build gives (differences: %d); after a deliberate change, copy the rows above into it\n",
             doc, core, differing
      exit 1
    }
    printf "the figures of %s in %s are those of the build\n", core, doc
  }' "$doc"
