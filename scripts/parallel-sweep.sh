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

if (($# < 2)); then
  echo "Usage: $0 SETUP_DIR OUT_DIR [parallel options...]" >&2
  exit 2
fi
setup_dir=$(realpath -- "$1")
out_dir=$(realpath -m -- "$2")
shift 2

here=$(dirname "$(realpath -- "$0")")
zpr_run=${ZPR_RUN:-$(command -v zpr-run || echo "$here/../build/bin/zpr-run")}
zpr_run=$(realpath -- "$zpr_run")
processor=${ZPR_PROCESSOR:-cpu}

mapfile -t setups < <(find "$setup_dir" -maxdepth 1 -type f -name '*.stp' | LC_ALL=C sort)
if ((${#setups[@]} == 0)); then
  echo "$0: no setup files (*.stp) in $setup_dir" >&2
  exit 1
fi
mkdir -p "$out_dir"
find "$out_dir" -maxdepth 1 -name '*.row' -delete

status=0
parallel --will-cite --halt never "$@" \
  "$zpr_run" --quiet --processor "$processor" --rows-only --out "$out_dir" -- {} ::: "${setups[@]}" || status=$?
"$zpr_run" --collect "$out_dir"
if ((status != 0)); then
  echo "$0: $status of the runs were given up; their rows are missing from the table" >&2
  exit 1
fi
