#!/usr/bin/env bash
# Times a script of many short lines through gq-console, at 1,000, 10,000 and 100,000 lines (or
# the counts given), and prints milliseconds and microseconds per line. A cost per line that grows
# with the count shows a console whose work per line is not constant.
#
#   bench/console_many_lines.sh [lines ...]    (GQ_BENCH_BUILD picks the build folder; the
#                                              default builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

script=$(mktemp)
trap 'rm -f "$script"' EXIT
printf '%-10s %10s %12s\n' lines ms us-per-line
for n in "${counts[@]}"; do
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "make \"x %d\n", i; print "bye" }' >"$script"
  start=$(date +%s%N)
  "$gq" --timeout 600 <"$script" >/dev/null 2>&1
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  printf '%-10s %10s %12s\n' "$n" "$ms" "$(awk -v ms="$ms" -v n="$n" 'BEGIN { printf "%.1f", ms * 1000 / n }')"
done
