#!/usr/bin/env bash
# Installs what the program needs, configures ./build (Release, Ninja) and builds
# the program, its tools and data, the ones the Debian package is made from:
#   ./scripts/build.sh && (cd build && cpack -G DEB)
# Tests and benchmarks are left out; CMake options given here come last and win
# (test.sh passes -DZPR_BUILD_TESTS=ON -DZPR_BUILD_BENCH=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZPR_BUILD_TESTS=OFF -DZPR_BUILD_BENCH=OFF "$@"
cmake --build "$root/build" --parallel "$(nproc)"
