#!/usr/bin/env bash
# The collecting job of scripts/slurm-sweep.sh, run after every array task has
# ended: merges the rows that exist into ZPR_RUN_OUT/BatchData.txt, names each
# setup of the list ZPR_RUN_LIST whose row is missing (with its task's log) and
# then exits 1.
set -uo pipefail
# --plot and --plot-x VAR of the sweep, if given (no blanks in them).
read -ra collect_args <<<"${ZPR_RUN_COLLECT_ARGS:-}"
"$ZPR_RUN_PROGRAM" --collect "$ZPR_RUN_OUT" "${collect_args[@]}"
status=$?
missing=0
task=0
while IFS= read -r setup; do
  if [[ ! -f $ZPR_RUN_OUT/$(basename "$setup" .stp).row ]]; then
    echo "missing: $setup (task $task, log $ZPR_RUN_OUT/slurm/${ZPR_RUN_ARRAY:-*}_$task.out)" >&2
    missing=$((missing + 1))
  fi
  task=$((task + 1))
done <"$ZPR_RUN_LIST"
if ((missing > 0)); then
  echo "$missing of $task setups have no row in $ZPR_RUN_OUT/BatchData.txt;" \
    "the same slurm-sweep.sh command again runs only those (from their checkpoints, if any)" >&2
  exit 1
fi
exit "$status"
