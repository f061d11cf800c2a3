# Shared by the sweep tests: three small setups with names of 18, 19 and 25
# characters (make_setups LONG: the last one runs long enough to be stopped in
# the middle), a sequential zpr-run of them as the reference, and the
# comparison of a sweep's outputs with it.
#   sourced with ZPR_RUN, MAKE_SETUPS and WORK set

make_setups() {
  "$MAKE_SETUPS" "$WORK/setups" 3 "$@"
  ZPR_PROCESSOR=${ZPR_PROCESSOR:-cpu1}
  export ZPR_PROCESSOR
  "$ZPR_RUN" --quiet --processor "$ZPR_PROCESSOR" --out "$WORK/sequential" "$WORK"/setups/*.stp
}

# The sweep's table and test files must be the sequential run's, byte for byte.
compare_with_sequential() {
  local out=$1 ok=0 f
  echo "--- sequential table"; cat "$WORK/sequential/BatchData.txt" | tr -d '\r'
  echo "--- sweep table"; cat "$out/BatchData.txt" | tr -d '\r'
  cmp "$WORK/sequential/BatchData.txt" "$out/BatchData.txt" || ok=1
  for f in "$WORK"/sequential/*.tst; do
    cmp "$f" "$out/$(basename "$f")" || ok=1
  done
  [[ $(grep -c $'\r\r$' "$out/BatchData.txt") == 5 ]] || { echo "the table has not 2 + 3 rows"; ok=1; }
  # Each data row one line that splits on blanks into its 20 texts, long names too.
  [[ $(wc -l <"$out/BatchData.txt") == 5 ]] || { echo "a row is broken over two lines"; ok=1; }
  tr -d '\r' <"$out/BatchData.txt" |
    awk 'NR > 2 && NF != 20 {print "row " NR - 2 ": " NF " texts"; bad = 1} END {exit bad}' || ok=1
  return $ok
}
