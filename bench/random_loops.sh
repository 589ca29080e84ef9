#!/usr/bin/env bash
# Times loops that lean on random through gq-console and QLogo-cli side by side: a draw made into
# a variable and tested, a draw inside arithmetic, and a loop that reseeds with rerandom. The
# median of each over the repetitions and the ratio of the two.
#
#   bench/random_loops.sh [passes]      (default 200000; REPS sets the repetitions, default 5;
#                                       GQ_BENCH_BUILD picks the build folder, else build/release
#                                       is built)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=${REPS:-5}
passes=${1:-200000}

# shellcheck source=timing.sh
. "$root/bench/timing.sh"
bench_programs "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/draw_test.lgo" <<LOGO
make "lo 0
repeat $passes [make "x random 100 if :x < 50 [make "lo :lo + 1]]
print :lo > 0
bye
LOGO
cat >"$work/draw_sum.lgo" <<LOGO
make "s 0
repeat $passes [make "s :s + (random 10) * 2 + random 3]
print :s > 0
bye
LOGO
cat >"$work/rerandom.lgo" <<LOGO
make "s 0
repeat $((passes / 10)) [rerandom make "s :s + random 1000]
print :s > 0
bye
LOGO

printf '%-12s %10s %10s %8s\n' program gq-ms qlogo-ms ratio
for program in draw_test draw_sum rerandom; do
  read -r gq_ms ql_ms < <(side_by_side "$work/$program.lgo" "$reps" --timeout 600)
  printf '%-12s %10s %10s %8s\n' "$program" "$gq_ms" "$ql_ms" "$(ratio "$gq_ms" "$ql_ms")"
done
