#!/usr/bin/env bash
# One array task of scripts/slurm-sweep.sh: the setup on line
# SLURM_ARRAY_TASK_ID + 1 of the sweep's list, run with zpr-run --rows-only.
set -euo pipefail
setup=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$ZPR_RUN_LIST")
# The multi-core solver uses the cores Slurm gave the task, no more.
export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-1}
# ZPR_RUN_ARGS: the sweep's options for each run (--until-settled [TOL]), words
# without blanks.
read -r -a run_args <<<"${ZPR_RUN_ARGS:-}"
exec "$ZPR_RUN_PROGRAM" --processor "$ZPR_RUN_PROCESSOR" "${run_args[@]}" --rows-only --out "$ZPR_RUN_OUT" -- "$setup"
