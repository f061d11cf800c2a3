#!/usr/bin/env bash
# Runs a sweep with GNU parallel, on this machine or on ssh machines: one
# `zpr-run --rows-only` per setup file into OUT_DIR, then the rows merged into
# OUT_DIR/BatchData.txt.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: parallel-sweep.sh SETUP_DIR OUT_DIR [--vary VAR=VALUES]... [--until-settled [TOL]] [parallel options...]
Runs every SETUP_DIR/*.stp with zpr-run --rows-only into OUT_DIR through GNU
parallel, then merges the rows into OUT_DIR/BatchData.txt (rows of runs that
were given up are missing; the exit status is then 1).

--vary VAR=VALUES (may be repeated) sweeps each setup's values instead: zpr-run
--write-setups writes every combination into OUT_DIR/setups (e.g.
a_mach1.2_pitch-2.stp; the first --vary varies slowest) and those are run.
VALUES is a list a,b,c or a range start:stop:step; see zpr-run --help.
--until-settled [TOL] ends each run once its forces have settled (zpr-run's
option of that name, passed on; the stop time stays the upper bound).

Without -j, as many runs start at once as this machine's available memory
holds (about 2.2 GB each, at least one, at most one per core), each with an
equal share of the cores (OMP_NUM_THREADS). Examples of parallel options:
  -j2                       two runs at once on this machine
  --sshloginfile hosts.txt  runs on the machines listed, with lines such as
                            2/user@node1 (see man parallel); SETUP_DIR, OUT_DIR
                            and zpr-run must be at the same paths on each
Each test file is about 0.75 GB: OUT_DIR needs that much per setup.

Environment:
  ZPR_RUN          the zpr-run program (default: zpr-run on PATH, else
                   build/bin/zpr-run beside the scripts)
  ZPR_PROCESSOR    cpu1, cpu (default) or gpu
  OMP_NUM_THREADS  cores per run (default: the cores shared out as above)
USAGE
}

source "$(dirname "$(realpath -- "$0")")/sweep-common.sh" "$0" "$@"
command -v parallel >/dev/null || {
  echo "$0: GNU parallel not found (Debian: apt-get install parallel)" >&2
  exit 1
}

# The user's choice of how many runs and where wins over the memory rule.
chosen=false
for a in "${extra_args[@]}"; do
  case $a in
    -j* | --jobs* | -P* | --max-procs* | -S* | --sshlogin* | --slf) chosen=true ;;
  esac
done
jobs_args=()
if ! $chosen; then
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  # One run holds about 2 GB of flow arrays; 2.2 GB leaves room for the rest.
  jobs=$((available_kb / (2200 * 1024)))
  ((jobs >= 1)) || jobs=1
  ((jobs <= cores)) || jobs=$cores
  jobs_args=(-j "$jobs")
  # Each run would otherwise use every core, and the runs would fight over them.
  export OMP_NUM_THREADS=${OMP_NUM_THREADS:-$((cores / jobs))}
  echo "$0: $jobs run(s) at once, $OMP_NUM_THREADS core(s) each ($((available_kb / 1024)) MB available)" >&2
fi

status=0
parallel --will-cite --halt never "${jobs_args[@]}" "${extra_args[@]}" \
  "$zpr_run" --quiet --processor "$processor" "${run_args[@]}" --rows-only --out "$out_dir" -- {} ::: "${setups[@]}" || status=$?
"$zpr_run" --collect "$out_dir"
if ((status != 0)); then
  echo "$0: $status of the runs were given up; their rows are missing from the table" >&2
  exit 1
fi
