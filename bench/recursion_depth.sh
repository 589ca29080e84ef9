#!/usr/bin/env bash
# Memory and time of deep Logo recursion: a non-tail recursion `depthof n` (one level of
# procedure call inside an expression per step) typed into gq-console, for the depths given
# (default 1k, 10k, 100k and 1M). The peak resident size of a run at depth 1 is taken off, so the
# last column is what one level of recursion costs. GQ_ROUTE makes each level pass through a
# primitive that runs Logo code: run, catch, map, apply or make, or inside the block of if,
# ifelse, repeat or while (default: none); GQ_ROUTE=worker runs the plain recursion in a
# logoroutine instead of the main driver.
#
#   bench/recursion_depth.sh [depth ...]       (GQ_BENCH_BUILD picks the build folder; the
#                                              default builds gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
depths=("$@")
[ ${#depths[@]} -gt 0 ] || depths=(1000 10000 100000 1000000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"

# "<kilobytes> <milliseconds> <last line printed>" of one run at the depth.
run() {
  local program log start end
  program=$(mktemp)
  log=$(mktemp)
  call="print depthof $1"
  [ "${GQ_ROUTE:-}" = worker ] && call="newworker [print depthof $1] dawdle"
  case "${GQ_ROUTE:-}" in
    "" | worker) step='output 1 + depthof :n - 1' ;;
    run) step='output 1 + run [depthof :n - 1]' ;;
    catch) step='catch "x [output 1 + depthof :n - 1]' ;;
    map) step='output 1 + first map [depthof ?] (list :n - 1)' ;;
    apply) step='output 1 + apply [[x] [output depthof :x]] (list :n - 1)' ;;
    make) step='make "v depthof :n - 1 output :v + 1' ;;
    if) step='if :n > 0 [output 1 + depthof :n - 1]' ;;
    ifelse) step='ifelse :n > 0 [output 1 + depthof :n - 1] [output 0]' ;;
    repeat) step='repeat 1 [output 1 + depthof :n - 1]' ;;
    while) step='while [:n > 0] [output 1 + depthof :n - 1]' ;;
    *) echo "unknown route ${GQ_ROUTE}" >&2; exit 2 ;;
  esac
  cat >"$program" <<LOGO
to depthof :n
if :n = 0 [output 0]
$step
end
${call}
LOGO
  start=$(date +%s%N)
  out=$(/usr/bin/time -f %M -o "$log" "$gq" --no-startup --timeout 3600 <"$program" 2>/dev/null || true)
  end=$(date +%s%N)
  echo "$(tail -1 "$log") $(((end - start) / 1000000)) $(printf '%s\n' "$out" | grep -E '^[0-9]+$|xceeded' | tail -1)"
  rm -f "$program" "$log"
}

read -r base_kb _ _ < <(run 1)
printf '%-10s %12s %10s %14s  %s\n' depth peak-kb ms bytes/level printed
for n in "${depths[@]}"; do
  read -r kb ms printed < <(run "$n")
  printf '%-10s %12s %10s %14s  %s\n' "$n" "$kb" "$ms" $(((kb - base_kb) * 1024 / n)) "$printed"
done
