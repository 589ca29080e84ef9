#!/usr/bin/env bash
# Times programs that print many lines (so the screen scrolls once a line) through gq-console
# and QLogo-cli side by side, at 1,500, 3,000 and 30,000 lines (or the counts given): the median
# of each over the repetitions, its cost per line, and the ratio of the two. Each count runs two
# shapes of line: one `print` of a sentence, and a line made of four `type`s and a `print`.
#
#   bench/printed_lines.sh [lines ...]    (REPS sets the repetitions, default 5; GQ_BENCH_BUILD
#                                         picks the build folder, else build/release is built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=${REPS:-5}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1500 3000 30000)

# shellcheck source=timing.sh
. "$root/bench/timing.sh"
bench_programs "$root"

script=$(mktemp)
trap 'rm -f "$script"' EXIT
printf '%-8s %-6s %10s %12s %10s %8s\n' lines shape gq-ms gq-us/line qlogo-ms ratio
for run in "${counts[@]/%/:print}" "${counts[@]/%/:type}"; do
  n=${run%%:*} shape=${run##*:}
  if [ "$shape" = print ]; then
    cat >"$script" <<LOGO
to row :i
print (sentence :i "squared "is :i * :i "and [some words here] :i * 2)
end
repeat $n [row repcount]
bye
LOGO
  else
    cat >"$script" <<LOGO
to row :i
type :i
type char 32
type :i * 3
type char 32
print word "item :i
end
repeat $n [row repcount]
bye
LOGO
  fi
  read -r gq_ms ql_ms < <(side_by_side "$script" "$reps" --timeout 600)
  printf '%-8s %-6s %10s %12s %10s %8s\n' "$n" "$shape" "$gq_ms" \
    "$(awk -v ms="$gq_ms" -v n="$n" 'BEGIN { printf "%.2f", ms * 1000 / n }')" "$ql_ms" \
    "$(ratio "$gq_ms" "$ql_ms")"
done
