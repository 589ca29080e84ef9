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

# Sets gq, the gq-console a side-by-side bench times (GQ_BENCH_BUILD's, else build/release's,
# built first), and have_qlogo, 1 when QLogo-cli is there. Takes the project's root.
bench_programs() {
  local build=${GQ_BENCH_BUILD:-$1/build/release}
  [ -n "${GQ_BENCH_BUILD:-}" ] || "$1/scripts/build-release" gq-console >/dev/null
  gq="$build/tools/gq-console/gq-console"
  have_qlogo=1
  command -v QLogo-cli >/dev/null || have_qlogo=0
}

# "gq-ms qlogo-ms": the medians of the repetitions of the program through gq-console and
# QLogo-cli, run in turn (qlogo-ms 0 without QLogo-cli). Further arguments go to gq-console.
side_by_side() {
  local program=$1 reps=$2 i ql_ms=0
  shift 2
  local gq_times=() ql_times=()
  for ((i = 0; i < reps; i++)); do
    gq_times+=("$(run_ms "$program" "$gq" "$@")")
    [ "$have_qlogo" = 0 ] || ql_times+=("$(run_ms "$program" QLogo-cli)")
  done
  [ "$have_qlogo" = 0 ] || ql_ms=$(printf '%s\n' "${ql_times[@]}" | median)
  echo "$(printf '%s\n' "${gq_times[@]}" | median) $ql_ms"
}
