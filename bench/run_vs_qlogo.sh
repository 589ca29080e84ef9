#!/usr/bin/env bash
# Times whole runs of gq-console (release build) against QLogo-cli on the same Logo programs,
# bench/programs/*.lgo, and prints the median of each and their ratio per program.
#
#   bench/run_vs_qlogo.sh [repetitions]      (default 5; GQ_BENCH_BUILD picks the build folder)
#
# GQ_BENCH_LOAD=N keeps N busy loops running beside both programs for the whole run: with N the
# number of cores, every core is busy, as on a loaded machine.
#
# QLogo comes from the Debian package qlogo (scripts/install-deps --bench installs it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
build=${GQ_BENCH_BUILD:-$root/build/release}

if ! command -v QLogo-cli >/dev/null; then
  echo "QLogo-cli not found: install the qlogo package (scripts/install-deps --bench)" >&2
  exit 1
fi
[ -n "${GQ_BENCH_BUILD:-}" ] || "$root/scripts/build-release" gq-console >/dev/null
gq="$build/tools/gq-console/gq-console"

# shellcheck source=timing.sh
. "$root/bench/timing.sh"

loaders=()
stop_loaders() { [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null || true; }
trap stop_loaders EXIT
for ((i = 0; i < ${GQ_BENCH_LOAD:-0}; i++)); do
  (while :; do :; done) &
  loaders+=($!)
done

# The median and the fastest run of each: the fastest is the one least disturbed by the machine.
printf '%-16s %10s %10s %8s %10s %10s %8s\n' program gq-ms qlogo-ms ratio gq-min qlogo-min ratio
for program in "$root"/bench/programs/*.lgo; do
  name=$(basename "$program" .lgo)
  gq_times=() ql_times=()
  for ((i = 0; i < reps; i++)); do
    gq_times+=("$(run_ms "$program" "$gq" --timeout 120)")
    ql_times+=("$(run_ms "$program" QLogo-cli)")
  done
  gq_ms=$(printf '%s\n' "${gq_times[@]}" | median)
  ql_ms=$(printf '%s\n' "${ql_times[@]}" | median)
  gq_min=$(printf '%s\n' "${gq_times[@]}" | fastest)
  ql_min=$(printf '%s\n' "${ql_times[@]}" | fastest)
  printf '%-16s %10s %10s %8s %10s %10s %8s\n' "$name" "$gq_ms" "$ql_ms" "$(ratio "$gq_ms" "$ql_ms")" \
    "$gq_min" "$ql_min" "$(ratio "$gq_min" "$ql_min")"
done
