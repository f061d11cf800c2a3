#!/usr/bin/env bash
# Installs what is missing, builds, prepares the working folder ./workdir
# (DAT, STP, STL, TST, Guide.pdf and sample models) and starts zpr in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
work="$root/workdir"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The program takes the folder it starts in as its program folder.
mkdir -p "$work/DAT" "$work/STP" "$work/STL" "$work/TST"
cp "$root/docs/Guide.pdf" "$work/Guide.pdf"
if [[ -x "$bin/make_samples" ]]; then
  "$bin/make_samples" "$work/STL"
fi
if [[ -d "$bin/samples" ]]; then
  find "$bin/samples" -maxdepth 1 -type f -iname '*.stl' -exec cp -n {} "$work/STL/" \;
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "zpr is built and $work is ready, but there is no display to show its window:" >&2
  echo "neither DISPLAY nor WAYLAND_DISPLAY is set. Run this from a desktop session" >&2
  echo "(or under a virtual X server: xvfb-run -a ./scripts/run.sh)." >&2
  exit 1
fi

cd "$work"
exec "$bin/zpr"
