#!/usr/bin/env bash
# A thousand turtles at once in gq-console: `repeat 1000 [ask repcount [repeat 360 [fd 1 rt 1]]]`
# and a wait until no routine runs. Prints what the Logo clock (`time`, milliseconds) saw: the
# time ask took per turtle, how many routines still ran when the last ask returned, and the time
# until every routine had ended; then the console's own wall time, user+sys CPU and peak memory.
# GQ_TURTLES sets the number of turtles (1000).
#
#   bench/many_turtles.sh [path/to/gq-console]
#
# Without a console path, GQ_BENCH_BUILD names the build folder; without that, gq-console is
# built in build/release.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gq=${1:-}
if [ -z "$gq" ]; then
  build=${GQ_BENCH_BUILD:-$root/build/release}
  if [ -z "${GQ_BENCH_BUILD:-}" ]; then
    "$root/scripts/build-release" gq-console >/dev/null
  fi
  gq="$build/tools/gq-console/gq-console"
fi
n=${GQ_TURTLES:-1000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
# dawdle waits only for the routines of the current turtle; ask's run as the turtles asked, so the
# wait polls until no routine of any turtle runs.
cat >"$work/program.lgo" <<LOGO
to waitall
if (count workers) = 0 [stop]
wait 1
waitall
end
make "t0 time
repeat $n [ask repcount [repeat 360 [fd 1 rt 1]]]
make "t1 time
make "alive count workers
waitall
make "t2 time
print (list "ask_ms_per_turtle (:t1 - :t0) / $n "running_after_asks :alive "all_ended_ms :t2 - :t0)
LOGO
start=$(date +%s%N)
HOME=$work/home /usr/bin/time -f '%U %S %M' -o "$work/times" "$gq" --no-startup --timeout 600 \
  <"$work/program.lgo" >"$work/out" 2>&1 || true
end=$(date +%s%N)
grep -a ask_ms_per_turtle "$work/out" || { echo "no result:"; tail -20 "$work/out"; exit 1; }
read -r user sys kb <"$work/times"
echo "console_wall_ms $(((end - start) / 1000000)) cpu_s $(echo "$user + $sys" | bc) peak_kb $kb"
