#!/bin/sh
# The gyrodeck's costs as a user sees them, through gq-console:
#   - a program of 1,000 definitions (5,000 typed lines) without and with an active user (each
#     definition then writes an autosave), and their ratio;
#   - undo, redo and revert of that workspace (the line-by-line loader types its 5,000 lines);
#   - save without a picture (no window in the console).
# Usage: bench/autosave_bench.sh [path/to/gq-console]   (a release build gives the real figures)
set -eu
CONSOLE=${1:-build/release/tools/gq-console/gq-console}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

defs() {
  i=1
  while [ $i -le 1000 ]; do
    printf 'to p%d :a\nmake "b :a + %d\nprint :b\nprint "done\nend\n' $i $i
    i=$((i + 1))
  done
}

# Seconds of wall time for one console run of the file.
run() {
  start=$(date +%s.%N)
  HOME="$WORK/home" "$CONSOLE" --no-startup --timeout 600 < "$1" > "$WORK/out.txt" 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

defs > "$WORK/defs.lgo"
mkdir -p "$WORK/home"
plain=$(run "$WORK/defs.lgo")

{ printf 'createuser "ann\nselectuser "ann\n'; defs; } > "$WORK/user.lgo"
rm -rf "$WORK/home"; mkdir -p "$WORK/home"
user=$(run "$WORK/user.lgo")
echo "1,000 definitions: without a user ${plain} s, with a user ${user} s, ratio $(echo "scale=2; $user / $plain" | bc)"

# The same workspace, then each verb on its own run; the figure is the run less the bare load.
printf 'selectuser "ann\nload "/untitled_gyroquill/untitled/autosave/autosave_01000\n' > "$WORK/base.lgo"
base=$(run "$WORK/base.lgo")
for verb in undo redo save revert; do
  case $verb in
    redo) extra='undo\nredo\n' ;;
    revert) extra='save\nrevert\n' ;;
    *) extra="$verb\n" ;;
  esac
  { cat "$WORK/base.lgo"; printf "$extra"; } > "$WORK/$verb.lgo"
  t=$(run "$WORK/$verb.lgo")
  echo "$verb: $(echo "$t - $base" | bc) s over the load ($t s in all)"
done
