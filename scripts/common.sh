# Shared by the scripts: the repository root and an installer that takes only
# the Debian packages that are missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# need_packages PKG...: installs with apt-get whichever of PKG are not installed.
need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi
}

# need_architecture ARCH: lets dpkg install packages of the foreign architecture
# ARCH (the next need_packages updates the package lists).
need_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  echo "adding dpkg architecture $1"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture "$1"
}

LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format libcli11-dev gnuplot-nox help2man)
# simhost's reading of .npy headers is checked against NumPy's own reader.
LINUX_PACKAGES+=(python3-numpy)
# The fuzz build: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)
# The 32-bit Windows build: the MinGW-w64 cross-compiler and 32-bit Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix wine wine32:i386)
# The 64-bit Windows build: its cross-compiler and 64-bit Wine.
WINDOWS64_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)
# The block in Xcos: Scilab's command-line interpreter, its simulator (the
# scicos libraries are in the full binaries) and the headers of its blocks.
XCOS_PACKAGES=(scilab-cli scilab-full-bin scilab-include)
# The Cortex-M builds of the kernel: the bare-metal cross-compiler with newlib and its C++
# library, and QEMU's emulation of the boards.
TARGET_PACKAGES=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
  qemu-system-arm)

# The Cortex-M cores the kernel's Arm package holds a library for, each with its preset.
ARM_PACKAGE_CORES=(cortex-m0 cortex-m3 cortex-m4 cortex-m7 cortex-m33)

# build_preset NAME: configures and builds a CMake preset.
build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}
