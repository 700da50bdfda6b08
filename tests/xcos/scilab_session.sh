# Shared by the Xcos tests: run_scilab SCRIPT runs a Scilab script headless
# (scilab-cli -nb -quit, no display, stdin closed) with HOME, SCIHOME and its
# TMPDIR in a temporary folder of its own, so that Scilab writes nothing into
# the user's home and leaves nothing behind; WORK is that folder, removed at
# exit. Needs SCILAB (scilab-cli)
# and BQX_XCOS_DIR (the build's xcos/ folder).
set -eu
WORK=$(mktemp -d "${TMPDIR:-/tmp}/bqx-xcos.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home"
export BQX_XCOS_DIR

run_scilab() {
  env -u DISPLAY HOME="$WORK/home" SCIHOME="$WORK/home" TMPDIR="$WORK" BQX_XCOS_OUT="$WORK" \
    "$SCILAB" -nb -quit -f "$1" </dev/null
}
