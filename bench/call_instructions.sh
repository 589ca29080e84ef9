#!/usr/bin/env bash
# Instructions per Logo procedure call of gq-console (release build), counted with callgrind: a
# run of N calls less a run of none, divided by N. Each call runs one statement that outputs, and
# reaches the procedure by the route named: expr (an input of ignore), if, repeat, run. The
# counts are the same run to run however loaded the machine is.
#
#   bench/call_instructions.sh [calls]      (default 20000; GQ_BENCH_BUILD picks the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
gq="$build/tools/gq-console/gq-console"
calls=${1:-20000}

if ! command -v valgrind >/dev/null; then
  echo "valgrind not found" >&2
  exit 1
fi
if [ ! -x "$gq" ]; then
  echo "no gq-console in $build: build the release tree first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of a run whose loop makes $2 calls by the statement $1.
count() {
  cat >"$work/program.lgo" <<LOGO
to f :n
output :n + 1
end
to loop :k
repeat :k [$1]
end
loop $2
LOGO
  HOME="$work/home" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$gq" --no-startup \
    --timeout 600 <"$work/program.lgo" 2>&1 | grep -o 'Collected : [0-9]*' | grep -o '[0-9]*$'
}

printf '%-8s %14s\n' route instructions/call
for route in expr if repeat run; do
  case $route in
    expr) stmt='ignore f 1' ;;
    if) stmt='if "true [ignore f 1]' ;;
    repeat) stmt='repeat 1 [ignore f 1]' ;;
    run) stmt='ignore run [f 1]' ;;
  esac
  none=$(count "$stmt" 0)
  some=$(count "$stmt" "$calls")
  printf '%-8s %14s\n' "$route" $(((some - none) / calls))
done
