#!/usr/bin/env bash
# Counts the instructions of whole runs of gq-console (release build) on the Logo programs,
# bench/programs/*.lgo, with callgrind: the counts are the same run to run, however loaded the
# machine is, so small changes of the evaluator show where timings cannot.
#
#   bench/instruction_counts.sh [program ...]   (default every program; GQ_BENCH_BUILD picks the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
gq="$build/tools/gq-console/gq-console"

if ! command -v valgrind >/dev/null; then
  echo "valgrind not found" >&2
  exit 1
fi
if [ ! -x "$gq" ]; then
  echo "no gq-console in $build: build the release tree first (scripts/build-release gq-console)" >&2
  exit 1
fi

programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=("$root"/bench/programs/*.lgo)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-20s %16s\n' program instructions
for program in "${programs[@]}"; do
  name=$(basename "$program" .lgo)
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" "$gq" --timeout 600 <"$program" \
    >"$out/$name.out" 2>"$out/$name.err" || true
  count=$(grep -o 'Collected : [0-9]*' "$out/$name.err" | grep -o '[0-9]*$' || echo '-')
  printf '%-20s %16s\n' "$name" "$count"
done
