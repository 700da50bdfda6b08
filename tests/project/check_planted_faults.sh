#!/usr/bin/env bash
# check_planted_faults.sh SOURCE SCRATCH: the layer check must catch each fault planted into a
# scratch copy of SOURCE (in SCRATCH, built afresh for each), and name where it is:
#   an upward include        kernel/trig.h includes a header of the host's interface, which
#                            the kernel's include folder does not hold;
#   an include out of sight  the same include through a macro;
#   an upward link           fixpt links block (named with its line);
#   a folder without a row   a source file in a folder of its own.
set -euo pipefail
source_dir="$(cd "$1" && pwd)" scratch="$2"
failed=0

# plant CASE: the scratch copy with CASE's fault; prints the build target to try (or nothing:
# the configuration itself must fail).
plant() {
  local src="$scratch/src"
  rm -rf "$scratch"
  mkdir -p "$src"
  tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$src" -xf -
  case "$1" in
  upward-include)
    printf '#include "gateway/host_records.h"\n' >>"$src/kernel/trig.h"
    echo bqx_kernel ;;
  include-out-of-sight)
    printf '#define BQX_PLANTED "gateway/host_records.h"\n#include BQX_PLANTED\n' \
      >>"$src/kernel/trig.h"
    echo bqx_kernel ;;
  upward-link)
    printf 'target_link_libraries(fixpt PUBLIC block)\n' >>"$src/fixpt/CMakeLists.txt" ;;
  folder-without-row)
    mkdir -p "$src/orphan"
    printf 'int orphan() { return 0; }\n' >"$src/orphan/orphan.cpp" ;;
  esac
}

# expect CASE REGEX: planting CASE fails the configuration or the build, with REGEX in the output.
expect() {
  local name="$1" regex="$2" target log status=0
  target="$(plant "$name")"
  log="$scratch.log"
  {
    cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DBQX_BUILD_TESTS=OFF -DBQX_WERROR=OFF &&
      [ -n "$target" ] && cmake --build "$scratch/build" --target "$target"
  } >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && grep -Eq "$regex" "$log"; then
    echo "caught  $name: $(grep -Em1 "$regex" "$log" | sed 's/^ *//')"
  else
    echo "MISSED  $name (status $status, expected /$regex/):"
    tail -n 20 "$log" | sed 's/^/    /'
    failed=1
  fi
}

expect upward-include 'kernel/trig\.h:[0-9]+:[0-9]+: fatal error: gateway/host_records\.h: No such file'
expect include-out-of-sight 'gateway/host_records\.h: No such file'
# The planted link is the line after the last of the file.
planted_line=$(($(wc -l <"$source_dir/fixpt/CMakeLists.txt") + 1))
expect upward-link "fixpt/CMakeLists\\.txt:$planted_line: fixpt links block, which the layer fixpt may not link"
expect folder-without-row "orphan/orphan\.cpp: in no layer's FILES"
rm -rf "$scratch" "$scratch.log"
exit "$failed"
