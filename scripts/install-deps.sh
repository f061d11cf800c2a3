#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two sets:
#   install-deps.sh          what building, packaging and running the program needs
#   install-deps.sh --tests  that and what the test suite, the benchmarks and the
#                            fuzzers add (a single-node Slurm, ParaView, clang...)
set -euo pipefail

program=(
  build-essential cmake ninja-build pkg-config zlib1g-dev
  qt6-base-dev libqt6opengl6-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  dpkg-dev file libcli11-dev libmeshoptimizer-dev
  libassimp-dev
  libocct-data-exchange-dev libocct-modeling-algorithms-dev libocct-modeling-data-dev libocct-foundation-dev
  libtbb-dev
  libcgal-dev libgmp-dev libmpfr-dev libeigen3-dev
)
# Assimp reads the mesh formats beyond STL, OpenCASCADE STEP and IGES; OpenCASCADE's
# CMake targets name TBB's libraries, so its -dev package must be there too.
# python3-paraview brings ParaView's Python (pvpython) and VTK's Python module
# with it; Debian lets it replace python3-vtk9, not stand beside it.
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-paraview
  xvfb xauth x11-utils
  desktop-file-utils appstream groff-base
  clang libclang-rt-14-dev
  slurm-wlm munge parallel
  pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib
)

case ${1:-} in
  "") packages=("${program[@]}") ;;
  --tests) packages=("${program[@]}" "${tests[@]}") ;;
  -h | --help)
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "$0: unknown option $1 (--tests or nothing)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
