#!/usr/bin/env bash
# scripts/parallel-sweep.sh with -j2 on this machine against a sequential zpr-run.
#   parallel_sweep_test.sh ZPR_RUN MAKE_SETUPS SCRIPTS_DIR
set -euo pipefail
ZPR_RUN=$1 MAKE_SETUPS=$2 SCRIPTS=$3
WORK=$(mktemp -d /tmp/zpr-parallel-sweep.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/sweep_common.sh"

make_setups
ZPR_RUN=$ZPR_RUN "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j2
compare_with_sequential "$WORK/out"
echo "parallel sweep: same table and test files as the sequential run"
