#!/usr/bin/env bash
# Start-up cost: `bye` alone, timed as whole runs of gq-console against QLogo-cli, interleaved,
# once with a fresh HOME for every run (the first start of a new user) and once with a kept one.
# Prints the median of each, their ratio, the fsyncs of one fresh start and the load average.
#
#   bench/startup_vs_qlogo.sh [repetitions]      (default 9; GQ_BENCH_BUILD picks the build folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-9}
build=${GQ_BENCH_BUILD:-$root/build/release}
command -v QLogo-cli >/dev/null || {
  echo "QLogo-cli not found: scripts/install-deps --bench" >&2
  exit 1
}
[ -n "${GQ_BENCH_BUILD:-}" ] || "$root/scripts/build-release" gq-console >/dev/null
gq="$build/tools/gq-console/gq-console"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo bye >"$work/bye.lgo"
mkdir -p "$work/kept"

run_us() {
  local home=$1 start end
  shift
  [ "$home" = fresh ] && { rm -rf "$work/fresh"; mkdir "$work/fresh"; home=$work/fresh; }
  # The shell's own clock, in microseconds: a `date` child for each reading would add its own
  # start to every run and draw both programs' figures towards each other.
  start=${EPOCHREALTIME/./}
  HOME=$home "$@" <"$work/bye.lgo" >/dev/null 2>&1 || true
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %8s %10s %8s\n' home gq-us qlogo-us ratio
for home in fresh "$work/kept"; do
  gq_t=() ql_t=()
  for ((i = 0; i < reps; i++)); do
    gq_t+=("$(run_us "$home" "$gq" --timeout 60)")
    ql_t+=("$(run_us "$home" QLogo-cli)")
  done
  g=$(printf '%s\n' "${gq_t[@]}" | median)
  q=$(printf '%s\n' "${ql_t[@]}" | median)
  printf '%-10s %8s %10s %8s\n' "$([ "$home" = fresh ] && echo fresh || echo kept)" "$g" "$q" \
    "$(awk -v a="$g" -v b="$q" 'BEGIN { printf "%.2f", a / b }')"
done
if command -v strace >/dev/null; then
  rm -rf "$work/fresh" && mkdir "$work/fresh"
  syncs=$(HOME=$work/fresh strace -f -c -e trace=fsync,fdatasync "$gq" --timeout 60 \
    <"$work/bye.lgo" 2>&1 >/dev/null | awk '$NF ~ /^(fsync|fdatasync)$/ { n += $4 } END { print n + 0 }')
  echo "fsyncs of a fresh start: $syncs"
fi
