#!/usr/bin/env bash
# Submits a sweep to Slurm: one array task per setup file not yet done, each a
# `zpr-run --resume --rows-only` into OUT_DIR that writes a checkpoint when its
# time limit nears and puts itself back in the queue, and a collecting job that
# starts once every task has ended, merges the rows that exist into
# OUT_DIR/BatchData.txt and names the setups whose rows are missing.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: slurm-sweep.sh SETUP_DIR OUT_DIR [--vary VAR=VALUES]... [--until-settled [TOL]]
                      [--checkpoint MINUTES] [--plot [--plot-x VAR]] [sbatch options...]
Submits one array task per SETUP_DIR/*.stp (zpr-run --resume --rows-only into
OUT_DIR) and a collecting job that runs when every task has ended, well or not:
it writes OUT_DIR/BatchData.txt from the rows that exist, names the missing
ones in its log and then fails. SETUP_DIR and OUT_DIR must be on a file system
the compute nodes share; each test file is about 0.75 GB, so OUT_DIR needs that
much per setup, and a running item's checkpoint 0.64 GB more. Prints the job
ids: "array JOBID" and "collect JOBID"; task logs are in OUT_DIR/slurm/.

The same command again continues a sweep that stopped (a task cancelled, timed
out or given up, a node lost): it submits only the setups without their test
file and row, and an item with a checkpoint continues from it. Submit it again
only once the earlier one has ended (squeue); when every setup is done it
submits nothing and writes the table at once. Rows of setups that are not this
sweep's are removed from OUT_DIR; for a fresh start use a new OUT_DIR.
Tasks are submitted with --requeue (Slurm may requeue them after a node failure
or a pre-emption) and --signal=B:USR1@SECONDS: that long before its time limit
a task has zpr-run write a checkpoint and end, then requeues itself, at most
ZPR_REQUEUES times, and goes on from the checkpoint. Every zpr-run also writes
a checkpoint every --checkpoint MINUTES (zpr-run's default: 10; 0: none).

--vary VAR=VALUES (may be repeated) sweeps each setup's values instead: zpr-run
--write-setups writes every combination into OUT_DIR/setups (e.g.
a_mach1.2_pitch-2.stp; the first --vary varies slowest) and those are run.
VALUES is a list a,b,c or a range start:stop:step; see zpr-run --help.
--until-settled [TOL] ends each run once its forces have settled (zpr-run's
option of that name, passed on; the stop time stays the upper bound).
--plot [--plot-x VAR] has the collecting job draw OUT_DIR/BatchData.png from
the table (zpr-run's options of those names; needs python3-matplotlib).

sbatch options given here are for the array tasks and come after the sweep's
own, so they win (--time, --cpus-per-task, --mem...); only --partition,
--account, --qos, --reservation and --clusters also go to the collecting job.
Without --time, each task's limit is estimated from the largest setup's solver
steps (zpr-setup-steps beside zpr-run) with room to spare.

Environment:
  ZPR_RUN             the zpr-run program (default: zpr-run on PATH, else
                      build/bin/zpr-run beside the scripts)
  ZPR_PROCESSOR       cpu1, cpu (default) or gpu (adds --gres=gpu:1)
  ZPR_CPUS_PER_TASK   cores per run (default 2)
  ZPR_MEM_PER_TASK    memory per run (default 3G: 1.5 GB measured peak, with room)
  ZPR_TIME_PER_TASK   time limit per run in sbatch's form (default: estimated)
  ZPR_ARRAY_LIMIT     runs at once at most, the array's %N (default 16; 0: no limit)
  ZPR_SIGNAL_SECONDS  how long before its time limit a task writes its
                      checkpoint (default 300; Slurm may signal up to 60 s early)
  ZPR_REQUEUES        how often a task requeues itself at its time limit
                      (default 5; 0: never)

To stop a sweep: scancel ARRAY_JOBID (the collecting job then still writes the
rows that exist; each running zpr-run writes its checkpoint if Slurm's kill
wait allows it) or scancel ARRAY_JOBID COLLECT_JOBID for nothing at all;
squeue -u "$USER" shows what is left. The same command again continues.
USAGE
}

source "$(dirname "$(realpath -- "$0")")/sweep-common.sh" "$0" "$@"
command -v sbatch >/dev/null || {
  echo "$0: sbatch not found: submit from a machine of the Slurm cluster" >&2
  exit 1
}
cpus=${ZPR_CPUS_PER_TASK:-2}
mem=${ZPR_MEM_PER_TASK:-3G}
limit=${ZPR_ARRAY_LIMIT:-16}
signal_seconds=${ZPR_SIGNAL_SECONDS:-300}
requeues=${ZPR_REQUEUES:-5}
[[ $cpus =~ ^[1-9][0-9]*$ ]] || { echo "$0: ZPR_CPUS_PER_TASK=$cpus: a whole number of cores" >&2; exit 2; }
[[ $limit =~ ^[0-9]+$ ]] || { echo "$0: ZPR_ARRAY_LIMIT=$limit: a whole number (0: no limit)" >&2; exit 2; }
[[ $signal_seconds =~ ^[0-9]+$ ]] && ((signal_seconds <= 65535)) ||
  { echo "$0: ZPR_SIGNAL_SECONDS=$signal_seconds: whole seconds, 0 to 65535" >&2; exit 2; }
[[ $requeues =~ ^[0-9]+$ ]] || { echo "$0: ZPR_REQUEUES=$requeues: a whole number (0: never)" >&2; exit 2; }

# Where a job may run applies to the collecting job too; the rest is the runs'.
placement=()
user_time=false
for ((i = 0; i < ${#extra_args[@]}; i++)); do
  a=${extra_args[i]}
  case $a in
    --partition=* | --account=* | --qos=* | --reservation=* | --clusters=* | -p?* | -A?* | -q?* | -M?*)
      placement+=("$a") ;;
    --partition | --account | --qos | --reservation | --clusters | -p | -A | -q | -M)
      placement+=("$a" "${extra_args[i + 1]:-}")
      i=$((i + 1)) ;;
    --time | --time=* | -t | -t?*) user_time=true ;;
  esac
done

# The time limit of one run: the slowest setup's steps at a measured rate, three
# times over (an unstable run is repeated one and two stabilities higher) and
# ten minutes for meshing and writing the 0.75 GB test file.
task_time() {
  # Core-seconds per solver step, measured with zpr-run on two cores (1.5 steps/s).
  local core_ms_per_step=1400 run_cores=$cpus steps_tool steps
  [[ $processor == cpu1 ]] && run_cores=1
  steps_tool=$(dirname "$zpr_run")/zpr-setup-steps
  [[ -x $steps_tool ]] || steps_tool=$(dirname "$zpr_run")/../lib/zephyrion/zpr-setup-steps
  if [[ -x $steps_tool ]] && steps=$("$steps_tool" "${setups[@]}" | awk '$1 > max {max = $1} END {print max + 0}'); then
    local seconds=$((600 + 3 * steps * core_ms_per_step / (1000 * run_cores)))
    echo "$0: at most $steps solver steps per setup: --time=$(((seconds + 59) / 60)) (minutes)" >&2
    echo "$(((seconds + 59) / 60))"
  else
    # Without the step counter, a day covers a setup of full length on two cores.
    echo "$0: zpr-setup-steps not found beside $zpr_run: --time=1-00:00:00" >&2
    echo "1-00:00:00"
  fi
}
time_args=()
if ! $user_time; then
  time_args=(--time="${ZPR_TIME_PER_TASK:-$(task_time)}")
fi
gres_args=()
[[ $processor == gpu ]] && gres_args=(--gres=gpu:1)

mkdir -p "$out_dir/slurm"
list="$out_dir/slurm/setups.txt"
printf '%s\n' "${setups[@]}" >"$list.tmp" && mv "$list.tmp" "$list"

# The tasks of the setups not yet done, as ranges of the list's line indexes
# ("0-3,5,7-9"): the task index stays the setup's place in the list.
array=
first=-1
for ((i = 0; i <= ${#setups[@]}; i++)); do
  if ((i < ${#setups[@]})) && ! done_setup "${setups[i]}"; then
    ((first >= 0)) || first=$i
    continue
  fi
  if ((first >= 0)); then
    array+=${array:+,}$first
    if ((i - 1 > first)); then array+="-$((i - 1))"; fi
    first=-1
  fi
done
if [[ -z $array ]]; then
  echo "$0: every setup has its test file and row in $out_dir: nothing to submit" >&2
  "$zpr_run" --collect "$out_dir" "${collect_args[@]}"
  exit $?
fi
((limit == 0)) || array+="%$limit"

# --requeue: Slurm may put a task back in the queue (a node lost, pre-emption)
# and the task itself does at its time limit; --open-mode=append keeps the log
# of each start. --signal warns the task's shell (B:) before the time limit.
array_id=$(sbatch --parsable --job-name=zpr-sweep --array="$array" \
  --cpus-per-task="$cpus" --mem="$mem" "${time_args[@]}" "${gres_args[@]}" \
  --requeue --signal=B:USR1@"$signal_seconds" --open-mode=append \
  --output="$out_dir/slurm/%A_%a.out" "${extra_args[@]}" \
  --export=ALL,ZPR_RUN_PROGRAM="$zpr_run",ZPR_RUN_LIST="$list",ZPR_RUN_OUT="$out_dir",ZPR_RUN_PROCESSOR="$processor",ZPR_RUN_REQUEUES="$requeues",ZPR_RUN_ARGS="${run_args[*]}" \
  "$here/slurm-sweep-task.sh")
array_id=${array_id%%;*}

# afterany: a failed or timed-out task must not keep the table from being written.
collect_id=$(sbatch --parsable --job-name=zpr-collect --dependency="afterany:$array_id" \
  --cpus-per-task=1 --mem=200M --time=10 --output="$out_dir/slurm/%j-collect.out" "${placement[@]}" \
  --export=ALL,ZPR_RUN_PROGRAM="$zpr_run",ZPR_RUN_LIST="$list",ZPR_RUN_OUT="$out_dir",ZPR_RUN_ARRAY="$array_id",ZPR_RUN_COLLECT_ARGS="${collect_args[*]}" \
  "$here/slurm-sweep-collect.sh")
collect_id=${collect_id%%;*}

echo "array $array_id"
echo "collect $collect_id"
