#!/bin/sh
# The Xcos guide's examples as a user runs them: every code block after a
# line "<!-- xcos example -->" of GUIDE, with the toolbox's path in place of
# TOOLBOX, one after the other in one Scilab session whose current folder is
# a folder of its own. Any error fails, and so does a guide without examples.
# Usage: check_guide_examples.sh SCILAB XCOS_DIR GUIDE
SCILAB=$1
BQX_XCOS_DIR=$2
GUIDE=$3
. "$(dirname "$0")/scilab_session.sh"

awk -v toolbox="$BQX_XCOS_DIR" '
  $0 == "<!-- xcos example -->" { armed = 1; next }
  armed && /^```/ { if (inside) { armed = inside = 0; count++ } else inside = 1; next }
  inside { gsub("TOOLBOX", toolbox); print }
  END { if (!count) exit 1; print "mprintf(\"%d examples ran\\n\", " count ");" }' \
  "$GUIDE" >"$WORK/examples.sce" || { echo "$GUIDE has no xcos example"; exit 1; }
mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere" && run_scilab "$WORK/examples.sce"
