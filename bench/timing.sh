# Shared by the side-by-side benches: sourced, not run.

# Milliseconds of one run of the command with the program on standard input; RUN_HOME, when set,
# is the run's HOME.
run_ms() {
  local program=$1
  shift
  local start end
  start=$(date +%s%N)
  HOME=${RUN_HOME:-$HOME} "$@" <"$program" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

fastest() { sort -n | head -1; }

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# a / b to two places, "-" when b is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
