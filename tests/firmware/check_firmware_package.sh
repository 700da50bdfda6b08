#!/usr/bin/env bash
# check_firmware_package.sh SOURCE BUILD WORK QEMU [QEMU-OPTION...]
#
# Installs the kernel component of the Cortex-M4 build BUILD into WORK/package as the Arm
# package lays it out, then builds the firmware project SOURCE/tests/firmware from it with its
# own toolchain file and CMAKE_PREFIX_PATH alone, and runs it on the QEMU board. Fails when the
# package's archives hold an object of another processor, when the firmware does not configure,
# link (every linker warning fatal) or run, when anything of it takes RAM, or when a core the
# package does not hold (BRENNOQUAX_CPU) is not refused with the cores it does.
set -euo pipefail
source=$1 build=$2 work=$3
shift 3
rm -rf "$work"
cmake --install "$build" --component kernel --prefix "$work/package" >/dev/null
fail() {
  echo "check_firmware_package: $*" >&2
  exit 1
}

for archive in "$work"/package/lib/cortex-m4/*.a; do
  members=$(arm-none-eabi-ar t "$archive")
  if grep -Eq 'sse|avx|wide_scalar' <<<"$members"; then
    fail "$archive holds x86 objects: $(grep -E 'sse|avx|wide_scalar' <<<"$members" | tr '\n' ' ')"
  fi
  if arm-none-eabi-nm "$archive" 2>/dev/null | grep -q processorRunsAvx2; then
    fail "$archive defines processorRunsAvx2"
  fi
done

firmware="$source/tests/firmware"
cmake -S "$firmware" -B "$work/firmware" -G Ninja --toolchain "$firmware/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_PREFIX_PATH="$work/package" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the firmware does not configure"; }
cmake --build "$work/firmware" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the firmware does not build"; }

# A core the package does not hold, named with BRENNOQUAX_CPU: find_package says which it holds.
if cmake -S "$firmware" -B "$work/other-core" -G Ninja --toolchain "$firmware/toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$work/package" -DBRENNOQUAX_CPU=cortex-m85 >"$work/other-core.log" 2>&1; then
  fail "a firmware for a core the package does not hold configures"
fi
# (CMake wraps the message: its lines joined.)
tr -s ' \n' '  ' <"$work/other-core.log" |
  grep -q "holds no kernel for cortex-m85 (from BRENNOQUAX_CPU), only for cortex-m4" ||
  { cat "$work/other-core.log"; fail "find_package does not name the cores the package holds"; }

elf="$work/firmware/firmware.elf"
ram=$(arm-none-eabi-size -A "$elf" | awk '$1 == ".data" || $1 == ".bss" { sum += $2 } END { print sum + 0 }')
[ "$ram" -eq 0 ] || fail "$ram bytes of .data and .bss: $(arm-none-eabi-size -A "$elf" | grep -E '^\.(data|bss)')"
flash=$(arm-none-eabi-size -A "$elf" | awk '$1 == ".text" { print $2 }')

"$@" -kernel "$elf" || fail "the firmware finds a word wrong (status $?)"
echo "the firmware from the package: configured with CMAKE_PREFIX_PATH alone, linked with fatal warnings and without --gc-sections, $flash bytes of flash, none of RAM, every word right"
