# What the sweep scripts start with, sourced as: source sweep-common.sh "$0" "$@"
# after defining usage() (the help text, printed for -h or --help).
# Checks everything a sweep needs before anything is submitted or started: the
# two folders, the setup files, the processor and a zpr-run that answers. Sets
# setup_dir, out_dir, here (the scripts' folder), zpr_run, processor, setups
# (the *.stp files in name order) and extra_args (the arguments after the two
# folders, for sbatch or parallel); clears OUT_DIR of the rows of setups that
# are not this sweep's, which would join its table, and keeps the rest: the same
# sweep started again continues where it stopped (each run is a zpr-run --resume).
# With --vary VAR=VALUES among those arguments (taken out of extra_args),
# zpr-run --write-setups writes every combination of each setup into
# OUT_DIR/setups, and those are the sweep's setups, in zpr-run's order.
# --until-settled [TOL] and --checkpoint MINUTES (also taken out) go into
# run_args, the options each zpr-run of the sweep is given. --plot and
# --plot-x VAR (also taken out) go into collect_args, the options of the
# zpr-run --collect that writes the table. done_setup NAME.stp
# tells whether a setup's test file and row are in OUT_DIR.
# Environment: ZPR_RUN (default: zpr-run on PATH, else build/bin/zpr-run),
# ZPR_PROCESSOR (cpu1, cpu (default) or gpu).
script=$1
shift
for arg in "$@"; do
  if [[ $arg == -h || $arg == --help ]]; then
    usage
    exit 0
  fi
done
if (($# < 2)) || [[ $1 == -* || $2 == -* ]]; then
  usage >&2
  exit 2
fi
if [[ ! -d $1 ]]; then
  echo "$script: $1: no such folder" >&2
  exit 1
fi
setup_dir=$(realpath -- "$1")
out_dir=$(realpath -m -- "$2")
extra_args=()
vary_args=()
settle_args=()
checkpoint_args=()
collect_args=()
tolerance='^[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$'
minutes='^[0-9]*\.?[0-9]+$'
rest=("${@:3}")
for ((i = 0; i < ${#rest[@]}; i++)); do
  case ${rest[i]} in
    --vary=*) vary_args+=("${rest[i]}") ;;
    --vary)
      vary_args+=(--vary "${rest[i + 1]:-}")
      i=$((i + 1)) ;;
    --until-settled=*) settle_args=(--until-settled "${rest[i]#*=}") ;;
    --until-settled)
      settle_args=(--until-settled)
      # The tolerance is optional: only a number after it is taken as one.
      if [[ ${rest[i + 1]:-} =~ $tolerance ]]; then
        settle_args+=("${rest[i + 1]}")
        i=$((i + 1))
      fi ;;
    --checkpoint=* | --checkpoint)
      if [[ ${rest[i]} == --checkpoint ]]; then
        i=$((i + 1))
        value=${rest[i]:-}
      else
        value=${rest[i]#*=}
      fi
      # Checked here: on a cluster every task would fail on it, one by one.
      if [[ ! $value =~ $minutes ]]; then
        echo "$script: --checkpoint '$value': minutes between checkpoints (0: none)" >&2
        exit 2
      fi
      checkpoint_args=(--checkpoint "$value") ;;
    --plot) collect_args+=(--plot) ;;
    --plot-x=*) collect_args+=("${rest[i]}") ;;
    --plot-x)
      collect_args+=(--plot-x "${rest[i + 1]:-}")
      i=$((i + 1)) ;;
    *) extra_args+=("${rest[i]}") ;;
  esac
done
run_args=("${settle_args[@]}" "${checkpoint_args[@]}")

here=$(dirname "$(realpath -- "$script")")
processor=${ZPR_PROCESSOR:-cpu}
case $processor in
  cpu1 | cpu | gpu) ;;
  *)
    echo "$script: ZPR_PROCESSOR=$processor: cpu1, cpu or gpu" >&2
    exit 2
    ;;
esac

# A zpr-run that cannot start would fail every run of the sweep.
zpr_run=${ZPR_RUN:-$(command -v zpr-run || echo "$here/../build/bin/zpr-run")}
if [[ ! -f $zpr_run || ! -x $zpr_run ]]; then
  echo "$script: zpr-run not found or not executable: $zpr_run" >&2
  echo "  build it (cmake --build build --target zpr-run), put it on PATH or name it in ZPR_RUN" >&2
  exit 1
fi
zpr_run=$(realpath -- "$zpr_run")
if ! zpr_run_version=$("$zpr_run" --version 2>&1); then
  echo "$script: $zpr_run does not start: $zpr_run_version" >&2
  exit 1
fi

mapfile -t setups < <(find "$setup_dir" -maxdepth 1 -type f -name '*.stp' | LC_ALL=C sort)
if ((${#setups[@]} == 0)); then
  echo "$script: no setup files (*.stp) in $setup_dir" >&2
  exit 1
fi
mkdir -p "$out_dir"
if ((${#vary_args[@]} > 0)); then
  # zpr-run names a value it cannot read; nothing is submitted then.
  varied=$("$zpr_run" --write-setups "$out_dir/setups" "${vary_args[@]}" -- "${setups[@]}") || exit $?
  mapfile -t setups <<<"$varied"
  echo "$script: ${#setups[@]} varied setups in $out_dir/setups" >&2
fi

declare -A own_setups=()
for setup in "${setups[@]}"; do own_setups[$(basename "$setup" .stp)]=1; done
for row in "$out_dir"/*.row "$out_dir"/*.csvrow; do
  if [[ -f $row && -z ${own_setups[$(basename "${row%.*}")]:-} ]]; then rm -f -- "$row"; fi
done

# An item is done once its row is written, which zpr-run does after its test file.
done_setup() {
  local name
  name=$(basename "$1" .stp)
  [[ -f $out_dir/$name.row && -f $out_dir/$name.tst ]]
}
