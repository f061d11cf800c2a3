#!/usr/bin/env bash
# Installs what is missing, builds what the program needs (zpr, the solver
# libraries, the guide and the sample bodies; no tests, no benchmarks), prepares
# the working folder ./workdir (DAT, STP, STL with the samples, TST, Guide.pdf)
# and starts zpr in it. Arguments go to zpr (for example an STL file to load).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
work="$root/workdir"

"$root/scripts/install-deps.sh"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
targets=(zpr zpr-cpu zpr-data)
# The GPU library exists only where CMake found a CUDA compiler.
if cmake --build "$build" --target help | grep -qE '(^|\.\.\. )zpr-gpu(:|$)'; then
  targets+=(zpr-gpu)
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

# The program takes the folder it starts in as its program folder.
data="$build/share/zephyrion"
mkdir -p "$work/DAT" "$work/STP" "$work/STL" "$work/TST"
cp "$data/Guide.pdf" "$work/Guide.pdf"
find "$data/samples" -maxdepth 1 -type f -iname '*.stl' -exec cp -n {} "$work/STL/" \;

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "zpr is built and $work is ready, but there is no display to show its window:" >&2
  echo "neither DISPLAY nor WAYLAND_DISPLAY is set. Run this from a desktop session" >&2
  echo "(or under a virtual X server: xvfb-run -a ./scripts/run.sh)." >&2
  exit 1
fi

cd "$work"
exec "$build/bin/zpr" "$@"
