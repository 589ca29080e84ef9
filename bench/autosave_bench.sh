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
run1() {
  start=$(date +%s.%N)
  HOME="$WORK/home" "$CONSOLE" --no-startup --timeout 600 < "$1" > "$WORK/out.txt" 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# The fastest of $REPEAT runs (3 by default), so that a loaded machine's stalls count less.
run() {
  best=""
  i=0
  while [ $i -lt "${REPEAT:-3}" ]; do
    t=$(run1 "$1")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}

defs > "$WORK/defs.lgo"
mkdir -p "$WORK/home"
plain=$(run "$WORK/defs.lgo")

{ printf 'createuser "ann\nselectuser "ann\n'; defs; } > "$WORK/user.lgo"
rm -rf "$WORK/home"; mkdir -p "$WORK/home"
user=$(run1 "$WORK/user.lgo")
echo "1,000 definitions: without a user ${plain} s, with a user ${user} s, ratio $(echo "scale=2; $user / $plain" | bc)"

# A new session keeps the untitled work of the last one as untitled_001. The same workspace,
# changed once so that the newest autosave is the 1,001st and the pointer is
# on it; then each verb on its own run. A figure is its run less the run it extends, so each is
# the verb alone: undo reads 1,000 procedures back through the line-running loader, redo goes
# forward again, save writes the main text (no picture without a window), revert reads it back.
printf 'selectuser "ann\nload "/untitled_gyroquill/untitled_001.gqp/autosave/autosave_01000\ndefine "zz [[] [print 1]]\n' > "$WORK/base.lgo"
base=$(run "$WORK/base.lgo")
figure() {  # name, extra lines, the run it extends
  { cat "$WORK/base.lgo"; printf "$2"; } > "$WORK/$1.lgo"
  t=$(run "$WORK/$1.lgo")
  if grep -qi "no undo\|no redo\|no save\|failed" "$WORK/out.txt"; then echo "$1: the verb failed"; fi
  echo "$1: $(echo "$t - $3" | bc) s ($t s in all)"
  eval "t_$1=$t"
}
figure undo 'undo\n' "$base"
figure redo 'undo\nredo\n' "$t_undo"
figure save 'save\n' "$base"
figure revert 'save\nrevert\n' "$t_save"
