#!/usr/bin/env bash
# Times typing one long line into gq-console, key by key as the headless console types it, at
# 1 KB, 10 KB and 100 KB (or the sizes given), and prints milliseconds and microseconds per byte.
# A cost per byte that grows with the size shows typing that is not linear in the line's length.
#
#   bench/console_long_line.sh [bytes ...]     (GQ_BENCH_BUILD picks the build folder; the
#                                              default builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

# Two lines of about n bytes: a sum of ones (no name starts with a term) and a list of short
# words (names start with each word, so completion looks them up on every key).
line_of() {
  local kind=$1 n=$2 line
  if [ "$kind" = sum ]; then
    line='print (sum'
    while [ $((${#line} + 3)) -lt "$n" ]; do line+=" 1"; done
    printf '%s)\n' "$line"
  else
    line='make "l ['
    while [ $((${#line} + 6)) -lt "$n" ]; do line+="word7 "; done
    printf '%s]\nprint count :l\n' "$line"
  fi
}

printf '%6s %10s %10s %10s\n' line bytes ms us/byte
for kind in sum words; do for n in "${sizes[@]}"; do
  program=$(mktemp)
  line_of "$kind" "$n" >"$program"
  start=$(date +%s%N)
  "$gq" --no-startup --timeout 3600 <"$program" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  rm -f "$program"
  ms=$(((end - start) / 1000000))
  printf '%6s %10d %10d %10.2f\n' "$kind" "$n" "$ms" "$(echo "$ms * 1000 / $n" | bc -l)"
done; done
