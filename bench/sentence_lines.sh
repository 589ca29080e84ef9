#!/usr/bin/env bash
# Times lines built by sentence from words and numbers, side by side with QLogo-cli when it is
# installed: `make "x (sentence :i "squared "is :i * :i ...)` run the given number of times
# (default 20,000), and the same with list for comparison. Prints the medians of the runs given
# (default 5) in milliseconds, and microseconds per line after the startup's time is taken off.
#
#   bench/sentence_lines.sh [lines] [runs]   (GQ_BENCH_BUILD picks the build folder; the default
#                                             builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
lines=${1:-20000}
runs=${2:-5}

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

# shellcheck source=timing.sh
. "$root/bench/timing.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'print 1\nbye\n' >"$work/empty.lgo"
for kind in sentence list; do
  printf 'for [i 1 %d] [make "x (%s :i "squared "is :i * :i "and "cubed "is :i * :i * :i)]\nbye\n' \
    "$lines" "$kind" >"$work/$kind.lgo"
done

median_of() {
  local program=$1
  shift
  for ((r = 0; r < runs; r++)); do run_ms "$program" "$@"; done | median
}

base=$(median_of "$work/empty.lgo" "$gq" --timeout 600)
printf '%-10s %10s %12s %10s\n' kind gq-ms us/line qlogo-ms
for kind in sentence list; do
  ms=$(median_of "$work/$kind.lgo" "$gq" --timeout 600)
  ql=-
  if command -v QLogo-cli >/dev/null; then ql=$(median_of "$work/$kind.lgo" QLogo-cli); fi
  per=$(awk -v a="$ms" -v b="$base" -v n="$lines" 'BEGIN { v = (a - b) * 1000 / n; printf "%.2f", v < 0 ? 0 : v }')
  printf '%-10s %10s %12s %10s\n' "$kind" "$ms" "$per" "$ql"
done
