#!/usr/bin/env bash
# The workspace halt with many logoroutines: N routines (default 1000) are started, a third in
# `wait`, a third in busy loops and a third suspended, then a line that waits for them (dawdle)
# runs past the console's line timeout, which halts the workspace as Escape does. The next line
# prints how long the halt took after the timeout and how many routines were still listed.
#
#   bench/halt_routines.sh [N]       (GQ_BENCH_BUILD picks the build folder; the default builds
#                                    gq-console in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
n=${1:-1000}
timeout_s=2
if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
gq="$build/tools/gq-console/gq-console"
third=$((n / 3))
program=$(mktemp)
home=$(mktemp -d)
trap 'rm -rf "$program" "$home"' EXIT
cat >"$program" <<LOGO
repeat $third [newworker [wait 100000000]]
repeat $third [newworker [forever [make "x 1]]]
repeat $((n - 2 * third)) [newworker [suspend myworker forever [make "y 1]]]
print count myworkers
make "t0 time dawdle
print (list "halt_ms_after_timeout (time - :t0) - ${timeout_s}000 "left count myworkers)
listworkers
LOGO
HOME=$home "$gq" --no-startup --timeout "$timeout_s" <"$program" | tr '\r' '\n' | grep -v '^$'
