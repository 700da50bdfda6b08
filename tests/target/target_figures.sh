#!/usr/bin/env bash
# target_figures.sh NM SIZE OBJECTS PROGRAM LOG QEMU [QEMU-OPTION...]
#
# Prints the kernel's size on the target (the code and the constant tables of its objects,
# OBJECTS separated by '|') and, for every path of the table of paths on this core, the
# instructions per element of the inverse Park loop, the code bytes of the path's loop and the
# stack it takes (from the compiler's stack-usage file beside each object). PROGRAM
# (inverse_park_instruction_count) runs under QEMU with one instruction per translated block and
# the execution log in LOG, so that each log line is one executed instruction; the lines
# between the program's marks are the ones of each call.
set -euo pipefail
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
"$nm" -S -C -t d "$program" | awk '$4 == "bqx::kSinTableQ30" { printf "  the sine table: %d bytes\n", $2 }'

# The program names each path it measures on a line "path NAME ADDRESS", in the order of the
# calls; the address is that of the path's loop (bit 0 set: Thumb code).
mapfile -t named < <("$@" -singlestep -d exec,nochain -D "$log" -kernel "$program" | sed -n 's/^path //p')
counts=$(awk '
  /^Trace/ {
    mark = $NF == "countMark"
    if (mark && !inMark) ++marks
    inMark = mark
    if (!mark && marks % 2 == 1) ++count[(marks + 1) / 2]
  }
  END { for (i = 1; i <= marks / 2; ++i) print count[i] }' "$log")
rm -f "$log"  # tens of megabytes, of no use once counted
mapfile -t count <<<"$counts"
if [ "${#count[@]}" -ne "${#named[@]}" ]; then
  echo "target_figures: ${#named[@]} paths named, ${#count[@]} calls counted" >&2
  exit 1
fi

echo "per path (fl 24, $elements pseudo-random elements):"
printf '| path | instructions per element | code bytes of its loop | stack bytes |\n|---|---|---|---|\n'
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
  awk -v n="$name" -v c="${count[$i]}" -v e="$elements" -v b="$bytes" -v s="${stack:-?}" \
    'BEGIN { printf "| %s | %.1f | %d | %s |\n", n, c / e, b, s }'
done
