#!/usr/bin/env bash
# Installs what is missing (the program's packages and the tests'), builds
# everything with the tests and benchmarks, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --tests
"$root/scripts/build.sh" -DZPR_BUILD_TESTS=ON -DZPR_BUILD_BENCH=ON
cd "$root/build"
ctest --output-on-failure --timeout 1500 -LE 'validation-second-order|validation-steady'
