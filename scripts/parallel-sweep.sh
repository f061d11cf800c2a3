#!/usr/bin/env bash
# Runs a sweep with GNU parallel, on this machine or on ssh machines: one
# `zpr-run --resume --rows-only` per setup file into OUT_DIR, then the rows
# merged into OUT_DIR/BatchData.txt. parallel's job log lets the same command
# again skip the runs that finished and run the rest.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: parallel-sweep.sh SETUP_DIR OUT_DIR [--vary VAR=VALUES]... [--until-settled [TOL]]
                         [--checkpoint MINUTES] [--plot [--plot-x VAR]] [parallel options...]
Runs every SETUP_DIR/*.stp with zpr-run --resume --rows-only into OUT_DIR
through GNU parallel, then merges the rows into OUT_DIR/BatchData.txt (rows of
runs that were given up are missing; the exit status is then 1).

The same command again continues a sweep that stopped (Ctrl+C, a kill, a lost
machine, runs given up): parallel's job log OUT_DIR/parallel/joblog
(--joblog, --resume-failed) skips the runs that finished, and a run with a
checkpoint continues from it. Each zpr-run writes a checkpoint every
--checkpoint MINUTES (zpr-run's default: 10; 0: none) and when it is stopped:
parallel gives a stopped run up to 10 minutes to write it before it kills it.
Rows of setups that are not this sweep's are removed from OUT_DIR; for a fresh
start use a new OUT_DIR.

--vary VAR=VALUES (may be repeated) sweeps each setup's values instead: zpr-run
--write-setups writes every combination into OUT_DIR/setups (e.g.
a_mach1.2_pitch-2.stp; the first --vary varies slowest) and those are run.
VALUES is a list a,b,c or a range start:stop:step; see zpr-run --help.
--until-settled [TOL] ends each run once its forces have settled (zpr-run's
option of that name, passed on; the stop time stays the upper bound).
--plot [--plot-x VAR] draws OUT_DIR/BatchData.png from the table once it is
written (zpr-run's options of those names; needs python3-matplotlib).

Without -j, as many runs start at once as this machine's available memory
holds (about 2.2 GB each, at least one, at most one per core), each with an
equal share of the cores (OMP_NUM_THREADS). Examples of parallel options:
  -j2                       two runs at once on this machine
  --sshloginfile hosts.txt  runs on the machines listed, with lines such as
                            2/user@node1 (see man parallel); SETUP_DIR, OUT_DIR
                            and zpr-run must be at the same paths on each
Each test file is about 0.75 GB: OUT_DIR needs that much per setup, and a
running item's checkpoint 0.64 GB more.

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

# parallel knows a job only by its place in the input, so the job log is kept
# only for the same list of setups, and of it only the runs that finished with
# their outputs still there: every other setup is run (again).
mkdir -p "$out_dir/parallel"
joblog=$out_dir/parallel/joblog
list=$out_dir/parallel/setups.txt
if [[ -f $joblog ]] && cmp -s "$list" <(printf '%s\n' "${setups[@]}"); then
  finished=()
  for ((i = 0; i < ${#setups[@]}; i++)); do
    if done_setup "${setups[i]}"; then finished+=($((i + 1))); fi
  done
  # Columns: Seq, Host, Starttime, JobRuntime, Send, Receive, Exitval, Signal, Command.
  awk -F'\t' -v finished="${finished[*]}" '
    BEGIN { n = split(finished, f, " "); for (i = 1; i <= n; i++) keep[f[i]] = 1 }
    NR == 1 || ($7 == 0 && $8 == 0 && ($1 in keep) && !seen[$1]++)' "$joblog" >"$joblog.tmp"
  mv "$joblog.tmp" "$joblog"
else
  rm -f "$joblog"
  printf '%s\n' "${setups[@]}" >"$list"
fi

# A stopped zpr-run writes its checkpoint at its next refresh: parallel's usual
# TERM then KILL within a second would lose it.
status=0
parallel --will-cite --halt never --joblog "$joblog" --resume-failed --term-seq TERM,600000,KILL,25 \
  "${jobs_args[@]}" "${extra_args[@]}" \
  "$zpr_run" --quiet --processor "$processor" "${run_args[@]}" --resume --rows-only --out "$out_dir" -- {} \
  ::: "${setups[@]}" || status=$?
"$zpr_run" --collect "$out_dir" "${collect_args[@]}"
# parallel's status: the number of runs that failed (101: more), 255 when it
# was itself stopped.
if ((status == 255)); then
  echo "$0: parallel was stopped; the same command again continues the sweep" >&2
  exit 1
elif ((status != 0)); then
  echo "$0: $( ((status <= 100)) && echo "$status" || echo "more than 100") of the runs were given up;" \
    "their rows are missing from the table (the same command again runs them again)" >&2
  exit 1
fi
