#!/usr/bin/env bash
# target_figures.sh NM SIZE OBJECTS PROGRAM LOG QEMU [QEMU-OPTION...]
#
# Prints the kernel's size on the target (the code and the constant tables of its objects,
# OBJECTS separated by '|', and each function), the stack of each function (from the
# compiler's stack-usage file beside each object) and the instructions per element of the
# inverse Park loop: PROGRAM (inverse_park_instruction_count) runs under QEMU with one
# instruction per translated block and the execution log in LOG, so that each log line is one
# executed instruction; the lines between the program's marks are the ones of each call.
set -euo pipefail
nm=$1 size=$2 objects=$3 program=$4 log=$5
shift 5
elements=256

echo "kernel code and tables on the target:"
IFS='|' read -r -a files <<<"$objects"
for object in "${files[@]}"; do
  "$size" -A "$object" | awk -v name="$(basename "$object")" '
    $1 ~ /^\.text/ { code += $2 }
    $1 ~ /^\.rodata/ { table += $2 }
    END { printf "  %s: %d bytes of code, %d bytes of tables\n", name, code, table }'
  "$nm" --size-sort -S -C -t d "$object" | awk '
    { size = $2 + 0; $1 = $2 = $3 = ""; sub(/^ +/, ""); printf "  %7d  %s\n", size, $0 }'
  echo "stack bytes per function:"
  awk -F '\t' '{ sub(/^.*:[0-9]+:[0-9]+:/, "", $1); printf "  %7d  %s (%s)\n", $2, $1, $3 }' \
    "${object%.obj}.su"
done

# The program names each path it measures on a line "path NAME", in the order of the calls.
read -r -a paths <<<"$("$@" -singlestep -d exec,nochain -D "$log" -kernel "$program" |
  sed -n 's/^path //p' | tr '\n' ' ')"
echo "instructions per element of the inverse Park loop (fl 24, $elements pseudo-random elements):"
awk -v elements="$elements" -v names="${paths[*]}" '
  BEGIN { paths = split(names, path, " ") }
  /^Trace/ {
    mark = $NF == "countMark"
    if (mark && !inMark) ++marks
    inMark = mark
    if (!mark && marks % 2 == 1) ++count[(marks + 1) / 2]
  }
  END {
    if (marks != 2 * paths) { print "target_figures: expected " 2 * paths " marks, found " marks > "/dev/stderr"; exit 1 }
    for (i = 1; i <= paths; ++i) printf "  %-9s %6.1f (%d instructions for %d elements)\n", path[i], count[i] / elements, count[i], elements
  }' "$log"
rm -f "$log"  # tens of megabytes, of no use once counted
