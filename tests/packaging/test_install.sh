#!/usr/bin/env bash
# The installed program: cmake --install into a temporary prefix, the installed
# zpr started under a private X server from other folders (from a terminal and
# from its desktop entry's command line, with a fake home), its libraries found
# through its run path, and a short test run on the installed CPU library.
#   test_install.sh BUILD_DIR INSTALLED_SOLVER_TEST STAND_IN_GPU_LIBRARY
set -euo pipefail
build=$1
solver_test=$2
stand_in_gpu=$3
id=org.example.ventaris.Zephyrion

tmp=$(mktemp -d /tmp/zpr-install-test.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
for f in bin/zpr bin/zpr-run share/applications/$id.desktop share/icons/hicolor/scalable/apps/zephyrion.svg \
  share/zephyrion/Guide.pdf share/zephyrion/samples/sphere.stl share/zephyrion/samples/airship_ascii.stl \
  share/zephyrion/scripts/slurm-sweep.sh share/zephyrion/scripts/slurm-sweep-task.sh \
  share/zephyrion/scripts/parallel-sweep.sh share/zephyrion/scripts/sweep-common.sh \
  share/zephyrion/scripts/slurm-sweep-collect.sh share/zephyrion/scripts/slice-flow.py share/zephyrion/scripts/plot-sweep.py \
  share/zephyrion/samples/sample.stp share/zephyrion/samples/smoke.stp share/man/man1/zpr.1 share/man/man1/zpr-run.1 \
  share/metainfo/$id.metainfo.xml lib/zephyrion/zpr-setup-steps; do
  [[ -f $prefix/$f ]] || fail "not installed: $f"
done
cpu=$(find "$prefix" -name libzpr-cpu.so -print -quit)
[[ -n $cpu && $cpu != "$prefix/bin/"* ]] || fail "libzpr-cpu.so not installed in a library folder: '$cpu'"
libdir=$(dirname "$cpu")
entry=$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop entry not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo not valid"
# The program tells Wayland the same id, so that its window carries the entry's name and icon.
grep -qaF "$id" "$prefix/bin/zpr" || fail "zpr does not name its desktop entry $id"
for page in zpr zpr-run; do
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [[ -z $warnings ]] || fail "man page $page.1: $warnings"
done
# The installed sample setup is sized for the installed step counter (what the Slurm sweep asks).
steps=$("$prefix/lib/zephyrion/zpr-setup-steps" "$prefix/share/zephyrion/samples/sample.stp") ||
  fail "zpr-setup-steps on the sample: $steps"
[[ ${steps%% *} -gt 0 ]] || fail "sample setup of no steps: $steps"
grep -q 'RUNPATH.*\$ORIGIN/\.\./' <<<"$(readelf -d "$prefix/bin/zpr")" || fail "zpr has no run path to its libraries"
grep -q 'RUNPATH.*\$ORIGIN/\.\./' <<<"$(readelf -d "$prefix/bin/zpr-run")" || fail "zpr-run has no run path to its libraries"
"$prefix/bin/zpr-run" --version | grep -q '^zpr-run ' || fail "zpr-run --version"
if [[ -f $build/python/zephyrion/__init__.py ]]; then
  folder=$(PYTHONPATH=$prefix/lib/python3/dist-packages /usr/bin/python3 -c \
    'import zephyrion; print(zephyrion.solver_folder())') || fail "the installed Python module does not import"
  [[ $folder == "$prefix/lib/zephyrion" ]] || fail "installed module looks for its solvers in '$folder'"
  folder=$(PYTHONPATH=$prefix/lib/python3/dist-packages /usr/bin/python3 -c \
    'import zephyrion; print(zephyrion.samples_folder())') || fail "the installed module finds no samples"
  [[ $folder == "$prefix/share/zephyrion/samples" ]] || fail "installed module takes its samples from '$folder'"
fi
# The installed sweep script finds the installed zpr-run on PATH and refuses an empty folder by name.
mkdir "$tmp/no-setups"
sweep=$(PATH=$prefix/bin:$PATH "$prefix/share/zephyrion/scripts/parallel-sweep.sh" "$tmp/no-setups" "$tmp/out" 2>&1) &&
  fail "a sweep of no setups succeeded"
grep -q 'no setup files' <<<"$sweep" || fail "installed sweep script: $sweep"
# A GPU library beside the CPU one: the real one when built, else a stand-in that
# reports a small capable device.
gpu=$libdir/libzpr-gpu.so
[[ -f $gpu ]] || cp "$stand_in_gpu" "$gpu"

# A private X server, stopped by its process id.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$tmp/display")
export QT_QPA_PLATFORM=xcb
unset LD_LIBRARY_PATH XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR

home=$tmp/home
mkdir -p "$home"

# Starts a command in a folder, waits for the start-up report on standard error,
# keeps the list of windows in REPORT.windows, then ends the program.
# $1 folder, $2 report file, rest the command.
run_until_report() {
  local folder=$1 report=$2
  shift 2
  (cd "$folder" && HOME=$home exec "$@" >"$report.out" 2>"$report") &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 600); do
    grep -q '^libzpr-gpu.so : ' "$report" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Start-up reports once the window is shown.
  xwininfo -root -tree >"$report.windows" 2>&1 || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -q '^libzpr-gpu.so : ' "$report" || { cat "$report" >&2; fail "no start-up report from: $*"; }
}
expect_line() {
  grep -qxF "$2" "$1" || { cat "$1" >&2; fail "expected the line: $2"; }
}

# From a terminal: the working folder is the program folder.
work=$tmp/somewhere
mkdir -p "$work"
run_until_report "$work" "$tmp/terminal.err" "$prefix/bin/zpr"
expect_line "$tmp/terminal.err" "zpr: Program Folder : $work"
expect_line "$tmp/terminal.err" "libzpr-cpu.so : $(realpath "$cpu")"
expect_line "$tmp/terminal.err" "libzpr-gpu.so : $(realpath "$gpu")"
for d in DAT STP STL TST; do [[ -d $work/$d ]] || fail "terminal start: $d not made in the working folder"; done
[[ ! -e $home/Documents ]] || fail "terminal start touched the documents folder"

# From the desktop entry's command line, in the home folder as a menu starts it.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
sample=$prefix/share/zephyrion/samples/sphere.stl
read -r -a command <<<"${exec_line//%f/$sample}"
PATH=$prefix/bin:$PATH run_until_report "$home" "$tmp/desktop.err" "${command[@]}"
own=$home/Documents/Zephyrion
expect_line "$tmp/desktop.err" "zpr: Program Folder : $own"
expect_line "$tmp/desktop.err" "libzpr-cpu.so : $(realpath "$cpu")"
# X11 desktops match the window to its entry by the window's class, the entry's StartupWMClass.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
grep -qF ": (\"zpr\" \"$wm_class\")" "$tmp/desktop.err.windows" ||
  { cat "$tmp/desktop.err.windows" >&2; fail "no window of class '$wm_class' for the desktop entry"; }
for f in DAT STP TST STL/sphere.stl STL/cone.stl STL/wing.stl STL/airship_ascii.stl Guide.pdf; do
  [[ -e $own/$f ]] || fail "desktop start: $f missing in $own"
done
[[ ! -e $home/DAT ]] || fail "desktop start made data folders in the home folder"

# A few steps of a multi-core test on the installed library.
ZPR_INSTALLED_CPU_LIBRARY=$cpu "$solver_test"
echo "installed program OK"
