#!/usr/bin/env bash
# Times typing one long line into gq-console, key by key as the headless console types it, and
# running it, at 100 KB, 1 MB and 2 MB (or the sizes given), and prints milliseconds and
# microseconds per byte. A cost per byte that grows with the size shows typing, redrawing or
# running that is not linear in the line's length.
#
#   bench/console_long_line.sh [bytes ...]     (GQ_BENCH_BUILD picks the build folder; the
#                                              default builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000 2000000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

# Two lines of about n bytes: a sum of ones (no name starts with a term) and a list of short
# words (names start with each word, so completion looks them up on every key).
line_of() {
  local kind=$1 n=$2
  # Built by yes and head: appending to a shell string is quadratic in the line's length.
  if [ "$kind" = sum ]; then
    printf 'print (sum'
    { yes ' 1' || true; } | head -n $(((n - 12) / 2)) | tr -d '\n'
    printf ')\n'
  else
    printf 'make "l ['
    { yes 'word7 ' || true; } | head -n $(((n - 11) / 6)) | tr -d '\n'
    printf ']\nprint count :l\n'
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
