#!/usr/bin/env bash
# Submits a sweep to Slurm: one array task per setup file of SETUP_DIR, each a
# `zpr-run --rows-only` into OUT_DIR, and a collecting job that starts when every
# task has finished well and merges the rows into OUT_DIR/BatchData.txt.
# SETUP_DIR and OUT_DIR must be on a file system the compute nodes share.
#
#   scripts/slurm-sweep.sh SETUP_DIR OUT_DIR [sbatch options...]
#
# sbatch options given here come after the sweep's own and win over them
# (--partition, --time, --cpus-per-task...). Environment:
#   ZPR_RUN            the zpr-run program (default: zpr-run on PATH, else build/bin/zpr-run)
#   ZPR_PROCESSOR      cpu1, cpu (default) or gpu
#   ZPR_CPUS_PER_TASK  cores per run (default 2)
#   ZPR_MEM_PER_TASK   memory per run (default 3G: 1.5 GB measured peak, with room)
# Prints the job ids: "array JOBID" and "collect JOBID".
set -euo pipefail

source "$(dirname "$(realpath -- "$0")")/sweep-common.sh" "$0" "$@"
cpus=${ZPR_CPUS_PER_TASK:-2}
mem=${ZPR_MEM_PER_TASK:-3G}

mkdir -p "$out_dir/slurm"
list="$out_dir/slurm/setups.txt"
printf '%s\n' "${setups[@]}" > "$list.tmp" && mv "$list.tmp" "$list"

array_id=$(sbatch --parsable --job-name=zpr-sweep --array="0-$((${#setups[@]} - 1))" \
  --cpus-per-task="$cpus" --mem="$mem" --output="$out_dir/slurm/%A_%a.out" "${extra_args[@]}" \
  --export=ALL,ZPR_RUN_PROGRAM="$zpr_run",ZPR_RUN_LIST="$list",ZPR_RUN_OUT="$out_dir",ZPR_RUN_PROCESSOR="$processor" \
  "$here/slurm-sweep-task.sh")
array_id=${array_id%%;*}

collect_id=$(sbatch --parsable --job-name=zpr-collect --dependency="afterok:$array_id" \
  --cpus-per-task=1 --mem=200M --output="$out_dir/slurm/%j-collect.out" "${extra_args[@]}" \
  --wrap="exec '$zpr_run' --collect '$out_dir'")
collect_id=${collect_id%%;*}

echo "array $array_id"
echo "collect $collect_id"
