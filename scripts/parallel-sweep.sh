#!/usr/bin/env bash
# Runs a sweep with GNU parallel, on this machine or on ssh machines: one
# `zpr-run --rows-only` per setup file of SETUP_DIR into OUT_DIR, then the rows
# merged into OUT_DIR/BatchData.txt.
#
#   scripts/parallel-sweep.sh SETUP_DIR OUT_DIR [parallel options...]
#   e.g.  -j2                      two runs at once on this machine
#         --sshloginfile hosts.txt  runs on the machines listed (see man parallel)
#
# Each run holds about 2 GB: choose -j (or N/ in the ssh login file) so the
# runs fit in each machine's memory. On ssh machines SETUP_DIR, OUT_DIR and
# zpr-run must be at the same paths (a shared file system).
# Environment: ZPR_RUN (the zpr-run program), ZPR_PROCESSOR (cpu1, cpu or gpu).
set -euo pipefail

source "$(dirname "$(realpath -- "$0")")/sweep-common.sh" "$0" "$@"

status=0
parallel --will-cite --halt never "${extra_args[@]}" \
  "$zpr_run" --quiet --processor "$processor" --rows-only --out "$out_dir" -- {} ::: "${setups[@]}" || status=$?
"$zpr_run" --collect "$out_dir"
if ((status != 0)); then
  echo "$0: $status of the runs were given up; their rows are missing from the table" >&2
  exit 1
fi
