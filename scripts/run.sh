#!/usr/bin/env bash
# Installs what is missing, builds what the program needs (zpr, zpr-run, the
# solver libraries, the guide, the sample bodies and setup; no tests, no
# benchmarks), prepares the working folder ./workdir (DAT, STP with the sample
# setup, STL with the sample bodies, TST, Guide.pdf) and starts zpr in it.
# Arguments go to zpr (for example an STL file to load, relative to where this
# script was started).
set -euo pipefail

# The arguments with every one that names an existing file made absolute: zpr
# starts in another folder. Sets the array `zpr_args`.
absolute_model_args() {
  zpr_args=()
  local a
  for a in "$@"; do
    if [[ $a != -* && -f $a ]]; then
      a=$(realpath -s -- "$a")
    fi
    zpr_args+=("$a")
  done
}

main() {
  local root build work data
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build="$root/build"
  work="$root/workdir"
  absolute_model_args "$@"

  "$root/scripts/install-deps.sh"
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    # Tests and benchmarks need packages only test.sh installs; it turns them on.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZPR_BUILD_TESTS=OFF -DZPR_BUILD_BENCH=OFF
  fi
  local targets=(zpr zpr-run zpr-setup-steps zpr-cpu zpr-data)
  # The GPU library exists only where CMake found a CUDA compiler.
  # (The list is read whole first: grep -q leaving early would break the pipe.)
  local known
  known=$(cmake --build "$build" --target help)
  if grep -qE '(^|\.\.\. )zpr-gpu(:|$)' <<<"$known"; then
    targets+=(zpr-gpu)
  fi
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

  # The program takes the folder it starts in as its program folder.
  data="$build/share/zephyrion"
  mkdir -p "$work/DAT" "$work/STP" "$work/STL" "$work/TST"
  cp "$data/Guide.pdf" "$work/Guide.pdf"
  find "$data/samples" -maxdepth 1 -type f -iname '*.stl' -exec cp -n {} "$work/STL/" \;
  cp -n "$data/samples/sample.stp" "$work/STP/"

  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "zpr is built and $work is ready, but there is no display to show its window:" >&2
    echo "neither DISPLAY nor WAYLAND_DISPLAY is set. Run this from a desktop session" >&2
    echo "(or under a virtual X server: xvfb-run -a ./scripts/run.sh)." >&2
    exit 1
  fi

  cd "$work"
  exec "$build/bin/zpr" "${zpr_args[@]}"
}

# Sourced (by its test), it only defines the functions.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
