#!/usr/bin/env bash
# Machine-side cost of a long turtle walk: `repeat n [fd 1 rt 1]` typed into gq-console (the Logo
# run, the recording, the render passes and the publication on the bus), for 50k, 100k, 200k and
# 400k segments or the counts given. The time of an empty run (start-up and exit) is measured
# first and taken off, so the last column shows whether the cost per segment stays flat.
#
#   bench/turtle_walk.sh [segments ...]        (GQ_BENCH_BUILD picks the build folder; the
#                                              default builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(50000 100000 200000 400000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

run_ms() {
  local program start end
  program=$(mktemp)
  printf '%s\nprint "done\n' "$1" >"$program"
  start=$(date +%s%N)
  out=$("$gq" --timeout 3600 <"$program" 2>&1 || true)
  end=$(date +%s%N)
  rm -f "$program"
  case "$out" in *done*) ;; *) echo "run failed: $out" >&2; exit 1 ;; esac
  echo $(((end - start) / 1000000))
}

base=$(run_ms 'st')
printf 'empty run %d ms\n' "$base"
printf '%9s %9s %12s\n' segments ms us/segment
for n in "${counts[@]}"; do
  ms=$(run_ms "repeat $n [fd 1 rt 1]")
  net=$((ms - base))
  printf '%9d %9d %12.3f\n' "$n" "$net" "$(echo "$net * 1000 / $n" | bc -l)"
done
