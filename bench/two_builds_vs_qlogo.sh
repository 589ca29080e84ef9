#!/usr/bin/env bash
# Times two builds of gq-console against QLogo-cli on the Logo programs of bench/programs,
# interleaved run by run so that both builds meet the same load, and prints the median of each
# and each build's ratio to QLogo, then the same of the fastest runs (the least disturbed by the
# machine). For a change measured before and after: keep a copy of the
# first build's gq-console and name both.
#
#   bench/two_builds_vs_qlogo.sh BEFORE_CONSOLE AFTER_CONSOLE [repetitions] [program ...]
#                                             (default 5 repetitions, every program)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_CONSOLE AFTER_CONSOLE [repetitions] [program ...]" >&2
  exit 2
fi
before=$1 after=$2
reps=${3:-5}
shift $(($# < 3 ? $# : 3))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$root"/bench/programs/*.lgo)
for gq in "$before" "$after"; do
  [ -x "$gq" ] || { echo "not an executable: $gq" >&2; exit 1; }
done
command -v QLogo-cli >/dev/null || { echo "QLogo-cli not found" >&2; exit 1; }

# Every run gets the same fresh user area, so that no run finds another's saved state.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

RUN_HOME=$home
# shellcheck source=timing.sh
. "$root/bench/timing.sh"

echo "load: $(uptime)"
printf '%-20s %10s %10s %10s %8s %8s %8s %8s\n' program before-ms after-ms qlogo-ms before after \
  min-bef min-aft
for program in "${programs[@]}"; do
  name=$(basename "$program" .lgo)
  b=() a=() q=()
  for ((i = 0; i < reps; i++)); do
    # The builds take turns at going first, so that neither gains from the other's warm-up.
    if ((i % 2)); then
      a+=("$(run_ms "$program" "$after" --timeout 120)")
      b+=("$(run_ms "$program" "$before" --timeout 120)")
    else
      b+=("$(run_ms "$program" "$before" --timeout 120)")
      a+=("$(run_ms "$program" "$after" --timeout 120)")
    fi
    q+=("$(run_ms "$program" QLogo-cli)")
  done
  bm=$(printf '%s\n' "${b[@]}" | median)
  am=$(printf '%s\n' "${a[@]}" | median)
  qm=$(printf '%s\n' "${q[@]}" | median)
  bf=$(printf '%s\n' "${b[@]}" | fastest)
  af=$(printf '%s\n' "${a[@]}" | fastest)
  qf=$(printf '%s\n' "${q[@]}" | fastest)
  printf '%-20s %10s %10s %10s %8s %8s %8s %8s\n' "$name" "$bm" "$am" "$qm" "$(ratio "$bm" "$qm")" \
    "$(ratio "$am" "$qm")" "$(ratio "$bf" "$qf")" "$(ratio "$af" "$qf")"
done
echo "load: $(uptime)"
