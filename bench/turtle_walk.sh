#!/usr/bin/env bash
# Machine-side cost of long turtle walks typed into gq-console (the Logo run, the recording, the
# render passes and the publication on the bus): a walk that goes round the same circle,
# `repeat n [fd 1 rt 1]`, and one whose segments are all distinct, `repeat n [fd 1 rt 0.001 *
# repcount]`, for 50k, 200k and 800k segments or the counts given. Each run has a fresh HOME and
# is timed as user+sys CPU seconds of the console; the CPU of an empty run (start-up and exit) is
# measured first and taken off, so the last columns show whether the cost per segment stays flat.
# The peak memory of the empty run is taken off the walk's likewise, as bytes per segment.
#
#   bench/turtle_walk.sh [path/to/gq-console] [segments ...]
#
# Without a console path, GQ_BENCH_BUILD names the build folder; without that, gq-console is
# built in build/release. GQ_BENCH_COUNT=1 counts instructions with callgrind instead (default
# 20000 segments): the counts do not move with the machine's load, so small changes show.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gq=
if [ $# -gt 0 ] && [ -x "$1" ] && [ ! -d "$1" ]; then
  gq=$1
  shift
fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(50000 200000 800000)

if [ -z "$gq" ]; then
  build=${GQ_BENCH_BUILD:-$root/build/release}
  if [ -z "${GQ_BENCH_BUILD:-}" ]; then
    "$root/scripts/build-release" gq-console >/dev/null
  fi
  gq="$build/tools/gq-console/gq-console"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the user+sys CPU seconds and the peak memory in KiB of one run of the program given.
run_cpu() {
  local home="$work/home" program="$work/program.lgo" times="$work/times" out
  rm -rf "$home"
  mkdir -p "$home"
  printf '%s\nprint "done\n' "$1" >"$program"
  out=$(HOME=$home /usr/bin/time -o "$times" -f '%U %S %M' "$gq" --timeout 3600 <"$program" 2>&1 || true)
  case "$out" in *done*) ;; *) echo "run failed: $out" >&2; exit 1 ;; esac
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$times"
}

# Prints the instructions of one run of the program given, counted by callgrind.
run_count() {
  local home="$work/home" program="$work/program.lgo" err="$work/callgrind.err"
  rm -rf "$home"
  mkdir -p "$home"
  printf '%s\nprint "done\n' "$1" >"$program"
  HOME=$home valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$gq" --timeout 3600 \
    <"$program" >"$work/out" 2>"$err" || true
  grep -q done "$work/out" || { echo "run failed: $(cat "$work/out")" >&2; exit 1; }
  grep -o 'Collected : [0-9]*' "$err" | grep -o '[0-9]*$'
}

if [ "${GQ_BENCH_COUNT:-0}" = 1 ]; then
  [ $# -gt 0 ] || counts=(20000)
  base=$(run_count 'st')
  printf 'empty run %d instructions\n' "$base"
  printf '%-34s %9s %16s %12s\n' program segments instructions per/segment
  for walk in 'fd 1 rt 1' 'fd 1 rt 0.001 * repcount'; do
    for n in "${counts[@]}"; do
      count=$(run_count "repeat $n [$walk]")
      net=$((count - base))
      printf '%-34s %9d %16d %12d\n' "[$walk]" "$n" "$net" $((net / n))
    done
  done
  exit 0
fi

read -r base basekib < <(run_cpu 'st')
printf 'empty run %.2f s CPU, %d KiB peak\n' "$base" "$basekib"
printf '%-34s %9s %9s %12s %12s\n' program segments 'CPU s' us/segment bytes/segment
for walk in 'fd 1 rt 1' 'fd 1 rt 0.001 * repcount'; do
  for n in "${counts[@]}"; do
    read -r cpu kib < <(run_cpu "repeat $n [$walk]")
    net=$(echo "$cpu - $base" | bc -l)
    printf '%-34s %9d %9.2f %12.3f %12d\n' "[$walk]" "$n" "$net" \
      "$(echo "$net * 1000000 / $n" | bc -l)" $(((kib - basekib) * 1024 / n))
  done
done
