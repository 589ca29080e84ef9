#!/usr/bin/env bash
# Where the bytes of a long turtle walk go: runs one walk typed into gq-console under valgrind's
# heap profiler and prints, at the peak, the allocation sites that hold the most, each as bytes
# per segment. The pooled records (the numbers kept for the turns of a distinct walk, and the
# vector records made for lines once a reader asks for them) come from mapped chunks the
# profiler does not see; the record sizes printed first account for them.
#
#   bench/turtle_walk_heap.sh [path/to/gq-console] [segments] [walk]
#
# Defaults: build/release's console (GQ_BENCH_BUILD names another build folder), 200000
# segments, the walk `fd 1 rt 0.001 * repcount`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gq=
if [ $# -gt 0 ] && [ -x "$1" ] && [ ! -d "$1" ]; then
  gq=$1
  shift
fi
n=${1:-200000}
walk=${2:-fd 1 rt 0.001 * repcount}
[ -n "$gq" ] || gq="${GQ_BENCH_BUILD:-$root/build/release}/tools/gq-console/gq-console"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
printf 'repeat %d [%s]\nprint "done\n' "$n" "$walk" >"$work/program.lgo"

gdb -batch -ex 'p sizeof(gq::types::TurtleCommand)' -ex 'p sizeof(gq::types::Vector)' "$gq" 2>/dev/null |
  awk 'NR == 1 { printf "command record %d bytes\n", $3 } NR == 2 { printf "vector record %d bytes\n", $3 }'

HOME=$work/home valgrind --tool=massif --threshold=1 --depth=30 --massif-out-file="$work/massif.out" \
  "$gq" --timeout 3600 <"$work/program.lgo" >"$work/out" 2>/dev/null || true
grep -q done "$work/out" || { echo "run failed: $(cat "$work/out")" >&2; exit 1; }

# The peak snapshot's top-level sites, each named by the first two functions of this program's
# own code below the allocators (the maker, then its caller).
ms_print "$work/massif.out" | awk -v n="$n" '
  /^ *[0-9]+ +[0-9,]+ +[0-9,]+ +[0-9,]+ +[0-9,]+ +[0-9,]+ *$/ { gsub(",", "", $3); total[$1] = $3 }
  /Detailed snapshots:/ { match($0, /[0-9]+ \(peak\)/); peak = substr($0, RSTART, RLENGTH); sub(/ .*/, "", peak) }
  peak != "" && $1 == peak && $2 ~ /^[0-9,]+$/ { inpeak = 1; printf "peak heap %.0f bytes a segment\n", total[peak] / n; next }
  inpeak && /^->/ { if (bytes != "") report(); bytes = $2; gsub(/[(),B]/, "", bytes); names = ""; k = 0; next }
  inpeak && /^-----/ && bytes != "" { report(); exit }
  inpeak && k < 2 && /: gq::/ {
    s = $0; sub(/.*: gq::/, "", s); gsub(/\(anonymous namespace\)::/, "", s); sub(/\(.*/, "", s)
    if (s !~ /internal::|BlockAllocator/ && s != last) { names = names (k ? " < " : "") s; k++; last = s }
  }
  function report() { if (names != "") printf "%8.0f  %s\n", bytes / n, names; bytes = "" }
'
