#!/usr/bin/env bash
# The sweep scripts against stand-ins for sbatch, parallel and zpr-run that
# record their arguments: the checks before anything is submitted, the options
# of each Slurm job, the collecting job after a failed task, the parallel
# sweep's share of memory and cores, and --help.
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
# value "bad" as zpr-run does), listing them in its order.
cat >"$bin/zpr-run" <<'STANDIN'
#!/usr/bin/env bash
echo "zpr-run $*" >>"$WORK/calls"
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
cat >"$bin/parallel" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "OMP_NUM_THREADS=${OMP_NUM_THREADS:-unset} $*" >>"$WORK/parallel.calls"
STANDIN
chmod +x "$bin"/*
export WORK PATH=$bin:$PATH ZPR_RUN=$bin/zpr-run
reset() { rm -rf "$WORK/out" "$WORK"/*.calls "$WORK/calls"; }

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
  "ZPR_RUN_PROCESSOR=gpu" slurm-sweep-task.sh; do
  grep -qF -- "$want" <<<"$array" || fail "array job lacks $want: $array"
done
for want in --dependency=afterany:100 --partition=compute "-A proj" ZPR_RUN_ARRAY=100 slurm-sweep-collect.sh; do
  grep -qF -- "$want" <<<"$collect" || fail "collecting job lacks $want: $collect"
done
for unwanted in --mem=5G --gres --time=2:00:00; do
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
grep -qF -- "OMP_NUM_THREADS=$((cores / jobs)) --will-cite --halt never -j $jobs " <<<"$call" ||
  fail "expected -j $jobs and $((cores / jobs)) cores each: $call"
grep -q -- "--collect $WORK/out" "$WORK/calls" || fail "rows not collected"
reset
(unset OMP_NUM_THREADS; "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j3 2>/dev/null)
call=$(cat "$WORK/parallel.calls")
[[ $call == "OMP_NUM_THREADS=unset --will-cite --halt never -j3 "* ]] || fail "user's -j: $call"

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
[[ $call == *"-j2 $ZPR_RUN --quiet --processor cpu --until-settled 2e-3 --rows-only "* ]] || fail "parallel's run: $call"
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
  grep -qxF "zpr-run --processor cpu ${want#ZPR_RUN_ARGS=} --rows-only --out $WORK/out -- b.stp" "$WORK/calls" ||
    fail "task's zpr-run: $(cat "$WORK/calls")"
done
echo "sweep scripts: checks, Slurm options, collecting, parallel shares, --vary and --until-settled OK"
