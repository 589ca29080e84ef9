#!/usr/bin/env bash
# Times typed lines through gq-console and QLogo-cli side by side: 1,000 lines (or the counts
# given) of three shapes, each line typed and run on its own. The shapes are a comment, a `make`
# of a number and a `print` of one. Prints the median of each over the repetitions, the cost per
# line once a `bye` alone is taken off, and the ratio of the two. Start-up is not counted.
#
#   bench/typed_lines.sh [lines ...]      (REPS sets the repetitions, default 7; GQ_BENCH_BUILD
#                                         picks the build folder, else build/release is built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=${REPS:-7}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000)

# shellcheck source=timing.sh
. "$root/bench/timing.sh"
bench_programs "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
RUN_HOME=$work/home
mkdir -p "$RUN_HOME"

# Microseconds a line of the n in a run of ms milliseconds, once the base run is taken off.
per_line() { awk -v ms="$1" -v base="$2" -v n="$3" 'BEGIN { printf "%.2f", (ms - base) * 1000 / n }'; }

printf 'bye\n' >"$work/bye.lgo"
read -r gq_bye ql_bye < <(side_by_side "$work/bye.lgo" "$reps")
printf '%-8s %-8s %10s %12s %10s %12s %8s\n' lines shape gq-ms gq-us/line qlogo-ms qlogo-us/line \
  ratio
for n in "${counts[@]}"; do
  for shape in comment make print; do
    case $shape in
      comment) line='; a remark' ;;
      make) line='make "x 1' ;;
      print) line='print 1' ;;
    esac
    for ((i = 0; i < n; i++)); do echo "$line"; done >"$work/lines.lgo"
    echo bye >>"$work/lines.lgo"
    read -r gq_ms ql_ms < <(side_by_side "$work/lines.lgo" "$reps")
    gq_line=$(per_line "$gq_ms" "$gq_bye" "$n")
    ql_line=$(per_line "$ql_ms" "$ql_bye" "$n")
    printf '%-8s %-8s %10s %12s %10s %12s %8s\n' "$n" "$shape" "$gq_ms" "$gq_line" "$ql_ms" \
      "$ql_line" "$(ratio "$gq_line" "$ql_line")"
  done
done
