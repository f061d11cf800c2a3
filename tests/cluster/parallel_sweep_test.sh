#!/usr/bin/env bash
# scripts/parallel-sweep.sh with -j2 on this machine against a sequential
# zpr-run: a sweep stopped with Ctrl+C (SIGINT to its process group) while its
# long setup runs, then the same command again, which runs only that setup on
# from its checkpoint.
#   parallel_sweep_test.sh ZPR_RUN MAKE_SETUPS SCRIPTS_DIR
set -euo pipefail
ZPR_RUN=$1 MAKE_SETUPS=$2 SCRIPTS=$3
WORK=$(mktemp -d /tmp/zpr-parallel-sweep.XXXXXX)
sweep=
stop_sweep() {
  [[ -z $sweep ]] || kill -KILL -- "-$sweep" 2>/dev/null || true
  rm -rf "$WORK"
}
trap stop_sweep EXIT
source "$(dirname "$0")/sweep_common.sh"

make_setups LONG
long_name=$(basename "$(ls "$WORK"/setups/*.stp | sed -n 3p)" .stp)
# In a process group of its own, as a terminal starts it.
setsid env ZPR_RUN="$ZPR_RUN" "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j2 &>"$WORK/first.log" &
sweep=$!
# The short setups done and the long one well under way.
for _ in $(seq 300); do
  (($(find "$WORK/out" -maxdepth 1 -name '*.row' 2>/dev/null | wc -l) >= 2)) && break
  sleep 1
done
sleep 8
kill -INT -- "-$sweep"
status=0
wait "$sweep" || status=$?
sweep=
cat "$WORK/first.log"
((status != 0)) || { echo "the stopped sweep reported success"; exit 1; }
[[ ! -e $WORK/out/$long_name.row ]] || { echo "the long setup finished before the stop: nothing to continue"; exit 1; }
checkpoint=$(find "$WORK/out" -maxdepth 1 -name "$long_name.checkpoint.tst")
[[ -n $checkpoint ]] || { echo "no checkpoint of the stopped run: $(ls "$WORK/out")"; exit 1; }

ZPR_RUN=$ZPR_RUN "$SCRIPTS/parallel-sweep.sh" "$WORK/setups" "$WORK/out" -j2
# The job log: each setup once with status 0, the two short ones from the first start.
awk -F'\t' 'NR > 1 && $7 == 0 {n++} END {exit n != 3}' "$WORK/out/parallel/joblog" ||
  { echo "job log:"; cat "$WORK/out/parallel/joblog"; exit 1; }
[[ $(grep -c -- "$long_name" "$WORK/out/parallel/joblog") == 1 ]] || { cat "$WORK/out/parallel/joblog"; exit 1; }
compare_with_sequential "$WORK/out"
echo "parallel sweep: stopped and continued; same table and test files as the sequential run"
