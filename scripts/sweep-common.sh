# What both sweep scripts start with, sourced as: source sweep-common.sh "$0" "$@"
# Reads SETUP_DIR and OUT_DIR from the arguments and sets setup_dir, out_dir,
# zpr_run, processor, setups (the *.stp files in name order) and extra_args (the
# arguments after the two folders, for sbatch or parallel); clears OUT_DIR of the
# rows of an earlier sweep, which would join this one's table.
# Environment: ZPR_RUN (default: zpr-run on PATH, else build/bin/zpr-run),
# ZPR_PROCESSOR (cpu1, cpu (default) or gpu).
script=$1
shift
if (($# < 2)); then
  echo "Usage: $script SETUP_DIR OUT_DIR [options...]" >&2
  exit 2
fi
if [[ ! -d $1 ]]; then
  echo "$script: $1: no such folder" >&2
  exit 1
fi
setup_dir=$(realpath -- "$1")
out_dir=$(realpath -m -- "$2")
extra_args=("${@:3}")

here=$(dirname "$(realpath -- "$script")")
zpr_run=${ZPR_RUN:-$(command -v zpr-run || echo "$here/../build/bin/zpr-run")}
zpr_run=$(realpath -- "$zpr_run")
processor=${ZPR_PROCESSOR:-cpu}

mapfile -t setups < <(find "$setup_dir" -maxdepth 1 -type f -name '*.stp' | LC_ALL=C sort)
if ((${#setups[@]} == 0)); then
  echo "$script: no setup files (*.stp) in $setup_dir" >&2
  exit 1
fi
mkdir -p "$out_dir"
find "$out_dir" -maxdepth 1 -name '*.row' -delete
