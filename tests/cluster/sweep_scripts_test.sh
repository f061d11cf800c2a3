#!/usr/bin/env bash
# The sweep scripts against stand-ins for sbatch, scontrol, parallel and
# zpr-run that record their arguments: the checks before anything is
# submitted, the options of each Slurm job, a sweep submitted again, the task's
# signals and requeue, the collecting job after a failed task, the parallel
# sweep's share of memory and cores and its job log, and --help; then the real
# GNU parallel (when installed) stopping and continuing a sweep of stand-in runs.
#   sweep_scripts_test.sh SCRIPTS_DIR
set -euo pipefail
SCRIPTS=$1
WORK=$(mktemp -d /tmp/zpr-sweep-scripts.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

bin=$WORK/bin
mkdir -p "$bin" "$WORK/setups"
touch "$WORK/setups/a.stp" "$WORK/setups/b.stp"
# zpr-run: answers --version, writes a table of the rows that exist on
# --collect, and on --write-setups two setups per setup named (or refuses a
# value "bad" as zpr-run does), listing them in its order. A run writes
# NAME.tst and NAME.row, unless $WORK/fail-NAME exists (removed: the run fails
# once, 143) or $WORK/hold-NAME (it waits, and SIGTERM makes it write
# NAME.checkpoint after a second, as zpr-run writes one at its next refresh).
cat >"$bin/zpr-run" <<'STANDIN'
#!/usr/bin/env bash
echo "zpr-run $*" >>"$WORK/calls"
if [[ $* == *--rows-only* ]]; then
  all="$*"
  setup=${*: -1} out=${all#*--out }
  name=$(basename "$setup" .stp) out=${out%% *}
  echo "$name" >>"$WORK/runs"
  mkdir -p "$out"
  if [[ -e $WORK/fail-$name ]]; then rm "$WORK/fail-$name"; exit 143; fi
  if [[ -e $WORK/hold-$name ]]; then
    trap 'kill "$sleeper"; sleep 1; touch "$out/$name.checkpoint"; exit 143' TERM
    sleep 60 &
    sleeper=$!
    touch "$WORK/running-$name"
    wait
    exit 1
  fi
  touch "$out/$name.tst"
  echo "row of $name" >"$out/$name.row"
  exit 0
fi
case $1 in
  --version) echo "zpr-run 0.1.0" ;;
  --collect) cat "$2"/*.row >"$2/BatchData.txt" 2>/dev/null || : >"$2/BatchData.txt" ;;
  --write-setups)
    [[ $* == *=bad* ]] && { echo "zpr-run: option '--vary': mach: 'bad' is not a number" >&2; exit 2; }
    mkdir -p "$2"
    for setup in "$@"; do
      [[ $setup == *.stp ]] || continue
      for mach in 1 2; do
        touch "$2/$(basename "$setup" .stp)_mach$mach.stp"
        echo "$2/$(basename "$setup" .stp)_mach$mach.stp"
      done
    done ;;
esac
STANDIN
# sbatch: records each submission on one line, answers job ids 100, 101...
cat >"$bin/sbatch" <<'STANDIN'
#!/usr/bin/env bash
n=$(cat "$WORK/sbatch.calls" 2>/dev/null | wc -l)
printf '%s\n' "$*" >>"$WORK/sbatch.calls"
echo "$((100 + n));cluster"
STANDIN
cat >"$bin/scontrol" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$WORK/scontrol.calls"
STANDIN
real_parallel=$(command -v parallel || true)
cat >"$bin/parallel" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "OMP_NUM_THREADS=${OMP_NUM_THREADS:-unset} $*" >>"$WORK/parallel.calls"
STANDIN
chmod +x "$bin"/*
export WORK PATH=$bin:$PATH ZPR_RUN=$bin/zpr-run
reset() { rm -rf "$WORK/out" "$WORK"/*.calls "$WORK/calls" "$WORK/runs" "$WORK"/fail-* "$WORK"/hold-* "$WORK"/running-*; }

# --help: usage on standard output with the environment, exit 0, nothing run.
for script in slurm-sweep.sh parallel-sweep.sh; do
  for flag in --help -h; do
    reset
    out=$("$SCRIPTS/$script" "$flag") || fail "$script $flag exited non-zero"
    grep -q '^Usage: ' <<<"$out" && grep -q 'ZPR_PROCESSOR' <<<"$out" || fail "$script $flag: $out"
    [[ ! -e $WORK/out && ! -e $WORK/sbatch.calls && ! -e $WORK/parallel.calls ]] || fail "$script $flag ran something"
  done
done
grep -q 'scancel' <<<"$("$SCRIPTS/slurm-sweep.sh" --help)" || fail "no scancel advice in the help"

# Checks before submission: each case refused with its message, nothing submitted.
mkdir "$WORK/empty"
printf '#!/bin/sh\nexit 1\n' >"$WORK/broken-zpr-run"
chmod +x "$WORK/broken-zpr-run"
touch "$WORK/not-executable"
#   env | arguments | expected message
cases=(
  "ZPR_RUN=$WORK/missing|$WORK/setups $WORK/out|zpr-run not found or not executable: $WORK/missing"
  "ZPR_RUN=$WORK/not-executable|$WORK/setups $WORK/out|zpr-run not found or not executable"
  "ZPR_RUN=$WORK/broken-zpr-run|$WORK/setups $WORK/out|does not start"
  "ZPR_PROCESSOR=cuda|$WORK/setups $WORK/out|ZPR_PROCESSOR=cuda"
  "X=|$WORK/nowhere $WORK/out|no such folder"
  "X=|$WORK/empty $WORK/out|no setup files"
  "X=|$WORK/setups|Usage:"
)
for script in slurm-sweep.sh parallel-sweep.sh; do
  for row in "${cases[@]}"; do
    IFS='|' read -r env args message <<<"$row"
    reset
    read -r -a argv <<<"$args"
    if err=$(env "$env" "$SCRIPTS/$script" "${argv[@]}" 2>&1); then fail "$script [$row] succeeded"; fi
    grep -qF "$message" <<<"$err" || fail "$script [$row]: expected '$message' in: $err"
    [[ ! -e $WORK/sbatch.calls && ! -e $WORK/parallel.calls ]] || fail "$script [$row] submitted"
  done
done

# Slurm: throttle, time, gres, the user's options on the array only, afterany.
reset
ids=$(ZPR_ARRAY_LIMIT=3 ZPR_PROCESSOR=gpu ZPR_TIME_PER_TASK=2:00:00 \
  "$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" --partition=compute --mem=5G -A proj)
[[ $ids == $'array 100\ncollect 101' ]] || fail "job ids: $ids"
array=$(sed -n 1p "$WORK/sbatch.calls")
collect=$(sed -n 2p "$WORK/sbatch.calls")
for want in --array=0-1%3 --gres=gpu:1 --time=2:00:00 --partition=compute --mem=5G "-A proj" \
  --requeue --signal=B:USR1@300 --open-mode=append "ZPR_RUN_PROCESSOR=gpu" ZPR_RUN_REQUEUES=5 slurm-sweep-task.sh; do
  grep -qF -- "$want" <<<"$array" || fail "array job lacks $want: $array"
done
for want in --dependency=afterany:100 --partition=compute "-A proj" ZPR_RUN_ARRAY=100 slurm-sweep-collect.sh; do
  grep -qF -- "$want" <<<"$collect" || fail "collecting job lacks $want: $collect"
done
for unwanted in --mem=5G --gres --time=2:00:00 --requeue --signal; do
  grep -qF -- "$unwanted" <<<"$collect" && fail "collecting job has the runs' $unwanted: $collect"
done
# The user's --time wins over the estimate; no throttle with a limit of 0; no gres on the CPU.
reset
ZPR_ARRAY_LIMIT=0 "$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" -t 30 >/dev/null 2>&1
array=$(sed -n 1p "$WORK/sbatch.calls")
grep -qE -- '--array=0-1 ' <<<"$array" || fail "array throttled with ZPR_ARRAY_LIMIT=0: $array"
grep -qE -- '--time=|--gres' <<<"$array" && fail "--time added to the user's -t, or gres on the CPU: $array"

# The collecting job after task 1 (b.stp) failed: the row of a.stp in the table,
# b.stp named with its task's log, exit 1.
echo "row of a" >"$WORK/out/a.row"
if log=$(ZPR_RUN_PROGRAM=$ZPR_RUN ZPR_RUN_LIST=$WORK/out/slurm/setups.txt ZPR_RUN_OUT=$WORK/out ZPR_RUN_ARRAY=100 \
  "$SCRIPTS/slurm-sweep-collect.sh" 2>&1); then fail "collecting with a missing row succeeded"; fi
[[ $(cat "$WORK/out/BatchData.txt") == "row of a" ]] || fail "table: $(cat "$WORK/out/BatchData.txt")"
grep -qF "missing: $WORK/setups/b.stp (task 1, log $WORK/out/slurm/100_1.out)" <<<"$log" || fail "collect log: $log"
grep -q 'a.stp' <<<"$log" && fail "collect log names a setup that has its row: $log"

# parallel: without -j, runs by available memory (2.2 GB each, 1 to the core
# count) and the cores shared out; the user's -j is left alone.
reset
cores=$(nproc)
jobs=$(($(awk '/^MemAvailable:/ {print $2}' /proc/meminfo) / (2200 * 1024)))
((jobs >= 1)) || jobs=1
((jobs <= cores)) || jobs=$cores
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" 2>/dev/null)
call=$(cat "$WORK/parallel.calls")
parallel_options="--will-cite --halt never --joblog $WORK/out/parallel/joblog --resume-failed --term-seq TERM,600000,KILL,25"
grep -qF -- "OMP_NUM_THREADS=$((cores / jobs)) $parallel_options -j $jobs " <<<"$call" ||
  fail "expected -j $jobs and $((cores / jobs)) cores each: $call"
grep -q -- "--collect $WORK/out" "$WORK/calls" || fail "rows not collected"
# --plot [--plot-x VAR]: given to the zpr-run that collects the table, to no run.
reset
"$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" --plot --plot-x pitch -j1 2>/dev/null
grep -qxF -- "zpr-run --collect $WORK/out --plot --plot-x pitch" "$WORK/calls" || fail "parallel plot: $(cat "$WORK/calls")"
grep -qF -- "--plot" "$WORK/parallel.calls" && fail "--plot passed to the runs: $(cat "$WORK/parallel.calls")"
reset
"$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" --plot-x=pitch --plot >/dev/null 2>&1
grep -qF -- "ZPR_RUN_COLLECT_ARGS=--plot-x=pitch --plot" <<<"$(sed -n 2p "$WORK/sbatch.calls")" ||
  fail "collecting job without the plot: $(sed -n 2p "$WORK/sbatch.calls")"
grep -qF -- "--plot" <<<"$(sed -n 1p "$WORK/sbatch.calls")" && fail "--plot passed to the array: $(sed -n 1p "$WORK/sbatch.calls")"
ZPR_RUN_PROGRAM=$ZPR_RUN ZPR_RUN_LIST=/dev/null ZPR_RUN_OUT=$WORK/out ZPR_RUN_COLLECT_ARGS="--plot --plot-x mach" \
  "$SCRIPTS/slurm-sweep-collect.sh" || fail "collecting job with a plot failed"
grep -qxF -- "zpr-run --collect $WORK/out --plot --plot-x mach" "$WORK/calls" || fail "slurm plot: $(cat "$WORK/calls")"
reset
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j3 2>/dev/null)
call=$(cat "$WORK/parallel.calls")
[[ $call == "OMP_NUM_THREADS=unset $parallel_options -j3 "* ]] || fail "user's -j: $call"

# --vary: zpr-run --write-setups into OUT_DIR/setups before anything is
# submitted, its setups swept in its order, --vary passed on to nobody else.
varied="$WORK/out/setups/a_mach1.stp $WORK/out/setups/a_mach2.stp $WORK/out/setups/b_mach1.stp $WORK/out/setups/b_mach2.stp"
write_call="zpr-run --write-setups $WORK/out/setups --vary mach=1,2 --vary=pitch=0:2:2 -- $WORK/setups/a.stp $WORK/setups/b.stp"
reset
"$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" --vary mach=1,2 --partition=compute --vary=pitch=0:2:2 \
  >/dev/null 2>&1 || fail "slurm sweep with --vary failed"
grep -qxF "$write_call" "$WORK/calls" || fail "setups not written by zpr-run: $(cat "$WORK/calls")"
[[ $(tr '\n' ' ' <"$WORK/out/slurm/setups.txt") == "$varied " ]] || fail "task list: $(cat "$WORK/out/slurm/setups.txt")"
array=$(sed -n 1p "$WORK/sbatch.calls")
grep -qF -- "--array=0-3%16 " <<<"$array" && grep -qF -- --partition=compute <<<"$array" || fail "array: $array"
grep -qF -- --vary "$WORK/sbatch.calls" && fail "--vary passed to sbatch: $(cat "$WORK/sbatch.calls")"
reset
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j2 --vary mach=1,2 \
  --vary=pitch=0:2:2 2>/dev/null) || fail "parallel sweep with --vary failed"
grep -qxF "$write_call" "$WORK/calls" || fail "setups not written by zpr-run: $(cat "$WORK/calls")"
call=$(cat "$WORK/parallel.calls")
[[ $call == *" -- {} ::: $varied" ]] || fail "parallel's setups: $call"
grep -qF -- --vary <<<"$call" && fail "--vary passed to parallel: $call"
# A value zpr-run cannot read: its message, its status, nothing submitted or run.
for script in slurm-sweep.sh parallel-sweep.sh; do
  reset
  status=0
  err=$("$SCRIPTS/$script" "$WORK/setups" "$WORK/out" --vary mach=bad 2>&1) || status=$?
  ((status == 2)) || fail "$script --vary mach=bad: status $status"
  grep -qF "'bad' is not a number" <<<"$err" || fail "$script --vary mach=bad: $err"
  [[ ! -e $WORK/sbatch.calls && ! -e $WORK/parallel.calls ]] || fail "$script --vary mach=bad submitted"
done
grep -qF -- '--vary VAR=VALUES' <<<"$("$SCRIPTS/parallel-sweep.sh" --help)" || fail "no --vary in the help"

# --until-settled [TOL]: passed on to each run's zpr-run (through the task's
# environment on Slurm), never to sbatch or parallel; a following setup folder
# or option is not taken for the tolerance.
reset
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" --until-settled 2e-3 -j2 2>/dev/null) ||
  fail "parallel sweep with --until-settled failed"
call=$(cat "$WORK/parallel.calls")
[[ $call == *"-j2 $ZPR_RUN --quiet --processor cpu --until-settled 2e-3 --resume --rows-only "* ]] || fail "parallel's run: $call"
for tol in "" "=5e-4"; do
  reset
  "$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" "--until-settled$tol" --partition=compute >/dev/null 2>&1 ||
    fail "slurm sweep with --until-settled$tol failed"
  array=$(sed -n 1p "$WORK/sbatch.calls")
  want="ZPR_RUN_ARGS=--until-settled${tol/=/ }"
  [[ $array == *"$want "*slurm-sweep-task.sh ]] && grep -qF -- --partition=compute <<<"$array" ||
    fail "array job lacks '$want': $array"
  grep -qE -- ' --until-settled' <<<"$array" && fail "--until-settled passed to sbatch: $array"
  reset
  (export ZPR_RUN_PROGRAM=$ZPR_RUN ZPR_RUN_LIST=$WORK/list ZPR_RUN_OUT=$WORK/out ZPR_RUN_PROCESSOR=cpu \
    ZPR_RUN_ARGS="${want#ZPR_RUN_ARGS=}" SLURM_ARRAY_TASK_ID=1
   printf '%s\n' a.stp b.stp >"$WORK/list"
   "$SCRIPTS/slurm-sweep-task.sh") || fail "task with ZPR_RUN_ARGS failed"
  grep -qxF "zpr-run --processor cpu ${want#ZPR_RUN_ARGS=} --resume --rows-only --out $WORK/out -- b.stp" "$WORK/calls" ||
    fail "task's zpr-run: $(cat "$WORK/calls")"
done

# --checkpoint MINUTES: passed on to each run like --until-settled; a value
# that is not a number refused before anything is submitted or run.
reset
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" --checkpoint 1.5 -j2 2>/dev/null) ||
  fail "parallel sweep with --checkpoint failed"
grep -qF -- "--processor cpu --checkpoint 1.5 --resume --rows-only " "$WORK/parallel.calls" ||
  fail "parallel's run: $(cat "$WORK/parallel.calls")"
reset
"$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" --until-settled --checkpoint=0 >/dev/null 2>&1 ||
  fail "slurm sweep with --checkpoint failed"
grep -qF -- "ZPR_RUN_ARGS=--until-settled --checkpoint 0 " "$WORK/sbatch.calls" || fail "array job: $(cat "$WORK/sbatch.calls")"
#   script | env | arguments | expected message
refused=(
  "slurm-sweep.sh|X=|--checkpoint ten|--checkpoint 'ten'"
  "parallel-sweep.sh|X=|--checkpoint=-1|--checkpoint '-1'"
  "slurm-sweep.sh|ZPR_SIGNAL_SECONDS=70000||ZPR_SIGNAL_SECONDS=70000"
  "slurm-sweep.sh|ZPR_REQUEUES=x||ZPR_REQUEUES=x"
)
for row in "${refused[@]}"; do
  IFS='|' read -r script env args message <<<"$row"
  reset
  read -r -a argv <<<"$args"
  if err=$(env "$env" "$SCRIPTS/$script" "$WORK/setups" "$WORK/out" "${argv[@]}" 2>&1); then fail "[$row] succeeded"; fi
  grep -qF -- "$message" <<<"$err" || fail "[$row]: expected '$message' in: $err"
  [[ ! -e $WORK/sbatch.calls && ! -e $WORK/parallel.calls ]] || fail "[$row] submitted"
done
reset
ZPR_SIGNAL_SECONDS=900 ZPR_REQUEUES=0 "$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" >/dev/null 2>&1
grep -qF -- "--signal=B:USR1@900 " "$WORK/sbatch.calls" && grep -qF "ZPR_RUN_REQUEUES=0," "$WORK/sbatch.calls" ||
  fail "ZPR_SIGNAL_SECONDS, ZPR_REQUEUES: $(cat "$WORK/sbatch.calls")"

# The same sweep submitted again: only the setups without test file and row,
# as ranges of their places in the list; rows of other setups removed, its own
# kept; nothing submitted when every setup is done, the table written at once.
mkdir -p "$WORK/six"
touch "$WORK"/six/{a,b,c,d,e,f}.stp
reset
mkdir -p "$WORK/out"
for name in c e; do touch "$WORK/out/$name.tst" "$WORK/out/$name.row"; done
touch "$WORK/out/f.row" "$WORK/out/other.row"  # f: a row without its test file is not done
"$SCRIPTS/slurm-sweep.sh" "$WORK/six" "$WORK/out" >/dev/null 2>&1 || fail "sweep submitted again failed"
grep -qF -- "--array=0-1,3,5%16 " "$WORK/sbatch.calls" || fail "tasks of a sweep submitted again: $(cat "$WORK/sbatch.calls")"
[[ ! -e $WORK/out/other.row && -e $WORK/out/c.row && -e $WORK/out/f.row ]] || fail "rows kept: $(ls "$WORK/out")"
reset
mkdir -p "$WORK/out"
for name in a b; do touch "$WORK/out/$name.tst" "$WORK/out/$name.row"; done
err=$("$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$WORK/out" 2>&1) || fail "a finished sweep submitted again failed: $err"
[[ ! -e $WORK/sbatch.calls ]] || fail "a finished sweep submitted tasks: $(cat "$WORK/sbatch.calls")"
grep -qF "nothing to submit" <<<"$err" && grep -q -- "--collect $WORK/out" "$WORK/calls" || fail "finished sweep: $err"

# The task: zpr-run --resume told to stop on the time-limit warning (USR1 to
# the shell), then the task requeued while restarts are left; a SIGTERM to the
# shell (a cancel) stops zpr-run without a requeue; a run's status passes on.
task() {  # task ENV... : the task of b.stp started in the background as $task_pid
  printf '%s\n' "$WORK/setups/a.stp" "$WORK/setups/b.stp" >"$WORK/list"
  env ZPR_RUN_PROGRAM="$ZPR_RUN" ZPR_RUN_LIST="$WORK/list" ZPR_RUN_OUT="$WORK/out" ZPR_RUN_PROCESSOR=cpu \
    SLURM_ARRAY_JOB_ID=100 SLURM_ARRAY_TASK_ID=1 SLURM_JOB_ID=102 ZPR_RUN_REQUEUES=2 "$@" \
    "$SCRIPTS/slurm-sweep-task.sh" 2>"$WORK/task.err" &
  task_pid=$!
  for _ in $(seq 100); do [[ -e $WORK/running-b ]] && return; sleep 0.1; done
  fail "the task's zpr-run did not start"
}
#   restarts so far | signal to the shell | expected status | requeued
cases=("0|USR1|0|yes" "2|USR1|143|no" "0|TERM|143|no")
for row in "${cases[@]}"; do
  IFS='|' read -r restarts signal expected requeued <<<"$row"
  reset
  touch "$WORK/hold-b"
  task SLURM_RESTART_COUNT="$restarts"
  kill -"$signal" "$task_pid"
  status=0
  wait "$task_pid" || status=$?
  ((status == expected)) || fail "task [$row]: status $status: $(cat "$WORK/task.err")"
  [[ -e $WORK/out/b.checkpoint ]] || fail "task [$row]: zpr-run was not stopped with SIGTERM"
  grep -qxF -- "--processor cpu --resume --rows-only --out $WORK/out -- $WORK/setups/b.stp" <(sed 's/^zpr-run //' "$WORK/calls") ||
    fail "task [$row]: $(cat "$WORK/calls")"
  if [[ $requeued == yes ]]; then
    [[ $(cat "$WORK/scontrol.calls" 2>/dev/null) == "requeue 100_1" ]] || fail "task [$row] not requeued: $(cat "$WORK/task.err")"
  else
    [[ ! -e $WORK/scontrol.calls ]] || fail "task [$row] requeued"
    [[ $signal == TERM ]] || grep -qF "submit the same sweep again" "$WORK/task.err" || fail "task [$row]: $(cat "$WORK/task.err")"
  fi
done
reset
touch "$WORK/fail-b"
status=0
env ZPR_RUN_PROGRAM="$ZPR_RUN" ZPR_RUN_LIST="$WORK/list" ZPR_RUN_OUT="$WORK/out" ZPR_RUN_PROCESSOR=cpu \
  SLURM_ARRAY_TASK_ID=1 "$SCRIPTS/slurm-sweep-task.sh" 2>/dev/null || status=$?
((status == 143)) && [[ ! -e $WORK/scontrol.calls ]] || fail "a run's status without a warning: $status"

# parallel's job log: kept for the same list of setups, with only the runs that
# finished and whose outputs are there (once each); dropped for another list.
reset
mkdir -p "$WORK/out/parallel"
printf '%s\n' "$WORK/setups/a.stp" "$WORK/setups/b.stp" >"$WORK/out/parallel/setups.txt"
touch "$WORK/out/a.tst" "$WORK/out/a.row" "$WORK/out/b.tst"
header=$'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand'
printf '%s\n' "$header" $'1\t:\t1\t9\t0\t0\t0\t0\trun a' $'2\t:\t1\t9\t0\t0\t0\t0\trun b' \
  $'1\t:\t2\t9\t0\t0\t0\t0\trun a' $'2\t:\t3\t9\t0\t0\t143\t0\trun b' >"$WORK/out/parallel/joblog"
"$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j1 2>/dev/null || fail "parallel sweep with a job log failed"
[[ $(cat "$WORK/out/parallel/joblog") == "$header"$'\n1\t:\t1\t9\t0\t0\t0\t0\trun a' ]] ||
  fail "job log kept: $(cat "$WORK/out/parallel/joblog")"
"$SCRIPTS/parallel-sweep.sh" "$WORK/six" "$WORK/out" -j1 2>/dev/null || fail "parallel sweep of other setups failed"
[[ ! -e $WORK/out/parallel/joblog ]] || fail "job log of other setups kept: $(cat "$WORK/out/parallel/joblog")"
[[ $(cat "$WORK/out/parallel/setups.txt") == "$(printf '%s\n' "$WORK"/six/*.stp)" ]] || fail "setups of the job log"

# The real GNU parallel: a run that failed is run again by the same command, the
# others not; a sweep stopped with Ctrl+C (SIGINT to its process group) gives
# its running zpr-run the time to write its checkpoint, and the same command
# again runs only that one.
if [[ -z $real_parallel ]]; then
  echo "GNU parallel not installed: its job log and stop not checked"
else
  ln -sf "$real_parallel" "$bin/parallel"
  reset
  touch "$WORK/fail-b"
  if "$SCRIPTS/parallel-sweep.sh" "$WORK/six" "$WORK/out" -j2 2>/dev/null; then fail "a failed run reported success"; fi
  [[ $(sort "$WORK/runs" | tr '\n' ' ') == "a b c d e f " ]] || fail "first runs: $(cat "$WORK/runs")"
  rm "$WORK/runs"
  "$SCRIPTS/parallel-sweep.sh" "$WORK/six" "$WORK/out" -j2 2>/dev/null || fail "the same command again failed"
  [[ $(cat "$WORK/runs") == b ]] || fail "runs of the same command again: $(cat "$WORK/runs")"
  [[ $(cat "$WORK/out/BatchData.txt") == "$(printf 'row of %s\n' a b c d e f)" ]] || fail "table: $(cat "$WORK/out/BatchData.txt")"

  reset
  touch "$WORK/hold-c"
  setsid "$SCRIPTS/parallel-sweep.sh" "$WORK/six" "$WORK/out" -j1 &>/dev/null &
  sweep=$!
  for _ in $(seq 100); do [[ -e $WORK/running-c ]] && break; sleep 0.1; done
  [[ -e $WORK/running-c ]] || fail "the held run did not start"
  kill -INT -- "-$sweep"
  status=0
  wait "$sweep" || status=$?
  ((status == 1)) || fail "stopped parallel sweep: status $status"
  [[ -e $WORK/out/c.checkpoint ]] || fail "the stopped run had no time for its checkpoint"
  rm "$WORK/runs" "$WORK/hold-c"
  "$SCRIPTS/parallel-sweep.sh" "$WORK/six" "$WORK/out" -j1 2>/dev/null || fail "the stopped sweep did not continue"
  [[ $(tr '\n' ' ' <"$WORK/runs") == "c d e f " ]] || fail "runs after the stop: $(cat "$WORK/runs")"
fi
echo "sweep scripts: checks, Slurm options, a sweep submitted again, the task's signals, collecting, parallel shares," \
  "job log and stop, --vary, --until-settled and --checkpoint OK"
