#!/usr/bin/env bash
# Times building a word one character at a time in gq-console, `make "s word :s char 65` run
# 10,000 and 100,000 times (or the counts given), and prints milliseconds and microseconds per
# append after the startup's time is taken off. A cost per append that grows with the count shows
# appends that copy the word.
#
#   bench/word_append.sh [count ...]      (GQ_BENCH_BUILD picks the build folder; the default
#                                         builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

run_ms() {
  local program start end
  program=$(mktemp)
  printf '%s\n' "$1" >"$program"
  start=$(date +%s%N)
  "$gq" --no-startup --timeout 3600 <"$program" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  rm -f "$program"
  echo $(((end - start) / 1000000))
}

base=$(run_ms 'print 1')
printf '%8s %10s %12s\n' appends ms us/append
for n in "${counts[@]}"; do
  ms=$(($(run_ms "make \"s \" repeat $n [make \"s word :s char 65] print count :s") - base))
  [ "$ms" -ge 0 ] || ms=0
  printf '%8d %10d %12.3f\n' "$n" "$ms" "$(echo "$ms * 1000 / $n" | bc -l)"
done
