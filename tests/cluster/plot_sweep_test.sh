#!/usr/bin/env bash
# The sweep's picture: plot-sweep.py on the table of a short sweep (two Mach
# numbers, both run to their stop time) writes a PNG of the size it promises;
# a table without a varied variable, or an x variable that does not vary, is
# refused with a clear line; zpr-run --collect --plot draws it from the rows
# and, without matplotlib, says so in one line and still ends with status 0.
#   plot_sweep_test.sh ZPR_RUN SCRIPTS_DIR SWEEP_CSV
set -euo pipefail
ZPR_RUN=$1 SCRIPTS=$2 CSV=$3
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/zpr-plot-sweep.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! $PY -c 'import matplotlib' 2>/dev/null; then
  echo "matplotlib missing: skipped"
  exit 77
fi
# Width and height from the PNG's header.
size() { $PY -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

$PY "$SCRIPTS/plot-sweep.py" "$CSV" "$WORK/sweep.png" || fail "the plot of the sweep failed"
[[ $(size "$WORK/sweep.png") == 800x700 ]] || fail "picture size $(size "$WORK/sweep.png")"

# One item: nothing varies.
head -2 "$CSV" >"$WORK/one.csv"
if err=$($PY "$SCRIPTS/plot-sweep.py" "$WORK/one.csv" "$WORK/one.png" 2>&1); then fail "a table of one item was drawn"; fi
grep -qF "no variable varies over its 1 item(s)" <<<"$err" || fail "one item: $err"
[[ ! -e $WORK/one.png ]] || fail "a picture of one item"
if err=$($PY "$SCRIPTS/plot-sweep.py" "$CSV" "$WORK/x.png" --x pitch 2>&1); then fail "--x pitch was drawn"; fi
grep -qF "pitch does not vary in this table (varied: mach)" <<<"$err" || fail "--x pitch: $err"

# zpr-run --collect --plot: the rows of --rows-only runs merged, then the picture.
mkdir "$WORK/rows"
tail -n +2 "$CSV" | while IFS= read -r row; do
  name=${row%%,*}
  printf '%s\n' "$row" >"$WORK/rows/$name.csvrow"
  : >"$WORK/rows/$name.row"
done
out=$("$ZPR_RUN" --collect "$WORK/rows" --plot) || fail "collect with --plot failed"
grep -qF "$WORK/rows/BatchData.png: written" <<<"$out" || fail "collect --plot: $out"
[[ $(size "$WORK/rows/BatchData.png") == 800x700 ]] || fail "collected picture size"
cmp -s "$CSV" "$WORK/rows/BatchData.csv" || fail "the collected CSV differs from the sweep's"

# Without matplotlib (an import that fails): one line, and the table stays done.
mkdir "$WORK/nompl"
echo 'raise ImportError("no matplotlib here")' >"$WORK/nompl/matplotlib.py"
rm "$WORK/rows/BatchData.png"
err=$(PYTHONPATH=$WORK/nompl "$ZPR_RUN" --quiet --collect "$WORK/rows" --plot 2>&1) || fail "collect without matplotlib failed"
[[ $err == "plot-sweep: no picture: matplotlib is missing (apt install python3-matplotlib)" ]] || fail "no matplotlib: '$err'"
[[ ! -e $WORK/rows/BatchData.png ]] || fail "a picture without matplotlib"
echo "plot-sweep: picture, refusals, zpr-run --collect --plot, no matplotlib: OK"
