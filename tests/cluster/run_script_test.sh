#!/usr/bin/env bash
# scripts/run.sh changes folder before starting zpr: a model named by a path
# relative to where it was started must reach zpr as an absolute path; options
# and names of no file pass unchanged.
#   run_script_test.sh SCRIPTS_DIR
set -euo pipefail
WORK=$(mktemp -d /tmp/zpr-run-script.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/models" "$WORK/elsewhere"
touch "$WORK/models/my body.stl"
source "$1/run.sh"
cd "$WORK/models"
absolute_model_args --desktop "my body.stl" ../models/"my body.stl" no-such.stl
cd "$WORK/elsewhere"
expected=(--desktop "$WORK/models/my body.stl" "$WORK/models/my body.stl" no-such.stl)
if [[ ${zpr_args[*]} != "${expected[*]}" || ${#zpr_args[@]} != 4 ]]; then
  echo "FAIL: got $(printf '[%s] ' "${zpr_args[@]}")" >&2
  exit 1
fi
[[ -f ${zpr_args[1]} ]] || { echo "FAIL: ${zpr_args[1]} not found from another folder" >&2; exit 1; }
echo "run.sh: relative model paths made absolute"
