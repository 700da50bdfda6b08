#!/bin/sh
# The refusals of refusals.sce in one Scilab session.
# Usage: check_refusals.sh SCILAB XCOS_DIR
SCILAB=$1
BQX_XCOS_DIR=$2
. "$(dirname "$0")/scilab_session.sh"
run_scilab "$(dirname "$0")/refusals.sce"
