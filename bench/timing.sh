# Shared by the side-by-side benches: sourced, not run.

# Milliseconds (to a tenth) of one run of the command with the program on standard input;
# RUN_HOME, when set, is the run's HOME. The shell's own clock: a `date` child for each reading
# would add its own start to both programs' runs and draw their ratio towards 1.
run_ms() {
  local program=$1
  shift
  local start end us
  start=${EPOCHREALTIME/./}
  HOME=${RUN_HOME:-$HOME} "$@" <"$program" >/dev/null 2>&1 || true
  end=${EPOCHREALTIME/./}
  us=$((10#$end - 10#$start))
  printf '%d.%d\n' $((us / 1000)) $(((us % 1000) / 100))
}

fastest() { sort -n | head -1; }

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# a / b to two places, "-" when b is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
