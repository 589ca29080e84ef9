#!/usr/bin/env bash
# The idle cost of 200 turtles waiting in gq-console: 200 routines in `marco` to a turtle that
# never answers, or 200 hatchlings in `sync` with a parent that never arrives, while the main
# program waits. pidstat takes the console's CPU over ten seconds once the waits have begun,
# beside a run in which the main program waits alone.
#
#   bench/idle_waits.sh [path/to/gq-console]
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

work=$(mktemp -d)
prog=
trap '[ -n "$prog" ] && kill "$prog" 2>/dev/null; rm -rf "$work"' EXIT

# Prints the console's %CPU over ten seconds while the line's waits go on.
measure() {
  local label=$1 line=$2
  rm -rf "$work/home"
  mkdir -p "$work/home"
  # wait counts sixtieths of a second: 20 s in all, the first 4 s to settle.
  printf '%s\nwait 1200\n' "$line" >"$work/program.lgo"
  HOME=$work/home "$gq" --no-startup --timeout 60 <"$work/program.lgo" >"$work/out" 2>&1 &
  prog=$!
  sleep 4
  pidstat -p "$prog" 10 1 | awk -v label="$label" \
    '/%CPU/ && !c {for (i = 1; i <= NF; i++) if ($i == "%CPU") c = i - NF}
     /Average/ {print label, "cpu_percent", $(NF + c)}'
  kill "$prog" 2>/dev/null || true
  wait "$prog" 2>/dev/null || true
  prog=
}

measure alone ''
measure marco_200 'newturtle "quiet tu "verire repeat 200 [ask repcount [marco "quiet]]'
measure sync_200 'sethatchlimit 0 sethatchrate 1000 repeat 200 [hatch [sync]]'
