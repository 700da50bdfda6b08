#!/usr/bin/env bash
# wine-run.sh PREFIX BINDIR PROGRAM [ARGS...]: runs a Windows program under Wine
# in the prefix PREFIX (created on first use, under a lock, so that parallel
# tests share one), with BINDIR on the DLL search path. A 64-bit program gets
# a 64-bit prefix, a 32-bit one a 32-bit prefix: use one prefix per width.
set -euo pipefail
prefix="$(realpath -m "$1")" bindir="$(realpath -m "$2")"
shift 2
# The width comes from the program, or for a program Wine supplies (cmd) from
# a binary in BINDIR: the PE header's machine field 0x8664 means x86-64.
pe_machine() {
  local offset
  offset="$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null)" || return 1
  od -An -t x2 -j "$((offset + 4))" -N 2 "$1" 2>/dev/null | tr -d ' '
}
sample="$1"
if [ ! -f "$sample" ]; then
  sample="$(find "$bindir" -maxdepth 1 \( -name '*.exe' -o -name '*.dll' \) -print -quit)"
fi
arch=win32
if [ -n "$sample" ] && [ "$(pe_machine "$sample")" = 8664 ]; then
  arch=win64
fi
# Wine's Z: drive is the Unix root.
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEPATH="Z:${bindir//\//\\}"
# No Mono and no Gecko: the tests need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.bqx-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.bqx-ready" ]; then
    rm -rf "$prefix"
    if ! WINEARCH="$arch" wineboot -i >"$prefix.log" 2>&1 || ! wineserver -w; then
      echo "wine-run.sh: creating the Wine prefix $prefix failed:" >&2
      cat "$prefix.log" >&2
      exit 1
    fi
    touch "$prefix/.bqx-ready"
  fi
  flock -u 9
  exec 9>&-
fi
# Now and then, with many Wine processes at once, the Wine process itself dies
# of SIGSEGV after the program has finished (its output is complete). A fault
# of the program is reported by Wine as an exception code instead, so only this
# status earns a second run, and it says so.
status=0
wine "$@" || status=$?
if [ "$status" -eq 139 ]; then
  echo "wine-run.sh: Wine died of SIGSEGV running $1; running it once more" >&2
  status=0
  wine "$@" || status=$?
fi
exit "$status"
