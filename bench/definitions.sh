#!/usr/bin/env bash
# Times typing procedure definitions at gq-console: 100, 1,000 and 5,000 procedures (or the counts
# given) of the shape of a chain of small callers, each defined after the one it calls, then
# called once. Prints the milliseconds and microseconds per definition after the startup's time is
# taken off; with GQ_BENCH_CALLGRIND=1 also the instructions per definition (callgrind, so slow).
# A cost per definition that grows with the count shows a definition that reads the others.
#
#   bench/definitions.sh [count ...]      (GQ_BENCH_BUILD picks the build folder; the default
#                                         builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 1000 5000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# n definitions, p<n> first, each p<i> calling p<i+1>, then one call of the chain's head.
program() {
  local n=$1 i
  {
    printf 'to p%d :x\nif :x < 0 [output 0]\noutput :x\nend\n' "$n"
    for ((i = n - 1; i >= 1; i--)); do
      printf 'to p%d :x\nif :x < 0 [output 0]\noutput 1 + p%d :x\nend\n' "$i" $((i + 1))
    done
    printf 'print p1 0\n'
  } >"$work/defs$n.lgo"
  echo "$work/defs$n.lgo"
}

run_ms() {
  local start end
  start=$(date +%s%N)
  "$gq" --no-startup --timeout 3600 <"$1" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$gq" --no-startup \
    --timeout 3600 <"$1" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}

printf 'print 1\n' >"$work/empty.lgo"
base=$(run_ms "$work/empty.lgo")
[ -z "${GQ_BENCH_CALLGRIND:-}" ] || baseIr=$(instructions "$work/empty.lgo")
printf '%8s %10s %14s %14s\n' defs ms us/def Ir/def
for n in "${counts[@]}"; do
  file=$(program "$n")
  ms=$(($(run_ms "$file") - base))
  [ "$ms" -ge 0 ] || ms=0
  perDef="-"
  if [ -n "${GQ_BENCH_CALLGRIND:-}" ]; then
    perDef=$((($(instructions "$file") - baseIr) / n))
  fi
  printf '%8d %10d %14.1f %14s\n' "$n" "$ms" "$(echo "$ms * 1000 / $n" | bc -l)" "$perDef"
done
