#!/usr/bin/env bash
# A thousand turtles at once in the window: the release program under Xvfb with Mesa's software
# GL and its frame record on, `repeat 1000 [ask repcount [repeat 360 [fd 1 rt 1]]]` typed with
# xdotool, then a wait until no routine of any turtle runs (`dawdle` waits only for the current
# turtle's, and ask's routines run as the turtles asked). Prints the drawn frames a second while the
# routines run (from Return until the console shows the answer), the median and 95th-percentile
# frame callback, and the Logo clock's figures as bench/many_turtles.sh prints them.
# GQ_TURTLES sets the number of turtles (1000), GQ_BENCH_FPS the program's -fps (60).
# GQ_BENCH_DISPLAY names the X display to start (a free one otherwise); GQ_BENCH_PERF names a
# file that receives a call-graph profile of the program while the routines run (perf record
# options from GQ_BENCH_PERF_OPTS, -g by default).
#
#   bench/many_turtles_window.sh
#
# GQ_BENCH_BUILD names the build folder; without it the program is built in build/release.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  "$root/scripts/build-release" gyroquill >/dev/null
fi
program="$build/src/kelbrin/gyroquill"
n=${GQ_TURTLES:-1000}
fps=${GQ_BENCH_FPS:-60}

work=$(mktemp -d)
xvfb_pid=""
prog_pid=""
cleanup() {
  # The program is waited for, so that nothing writes into the folder while it is removed.
  if [ -n "$prog_pid" ]; then
    kill "$prog_pid" 2>/dev/null || true
    wait "$prog_pid" 2>/dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/xvfb.sh
. "$root/bench/xvfb.sh"
start_xvfb "$work"

home="$work/home" frames="$work/frames.txt"
mkdir -p "$home/gyroquill"
# The answer goes to a transcript file as well, so the end is seen without reading the screen.
answer="$home/gyroquill/guest/answer.txt"
HOME="$home" GQ_FRAME_STATS="$frames" "$program" -fps "$fps" >"$work/program.log" 2>&1 &
prog_pid=$!
xdotool search --sync --onlyvisible --name '^Gyroquill$' >/dev/null
xdotool mousemove 600 300
# The boot and the greeting end before the typing starts.
sleep 6
line="make \"t0 time repeat $n [ask repcount [repeat 360 [fd 1 rt 1]]] make \"t1 time"
line+=" make \"alive count workers while (count workers) > 0 [wait 1] make \"t2 time"
line+=" dribble \"answer.txt"
line+=" print (list \"ask_ms_per_turtle (:t1 - :t0) / $n \"running_after_asks :alive"
line+=" \"all_ended_ms :t2 - :t0) nodribble"
xdotool type --delay 5 "$line"
ret=$(date +%s%N)
xdotool key Return
perf_pid=""
if [ -n "${GQ_BENCH_PERF:-}" ]; then
  # shellcheck disable=SC2086
  perf record ${GQ_BENCH_PERF_OPTS:--g} -o "$GQ_BENCH_PERF" -p "$prog_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
for _ in $(seq 1200); do
  [ -s "$answer" ] && break
  sleep 0.1
done
end=$(date +%s%N)
if [ -n "$perf_pid" ]; then
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
fi
[ -s "$answer" ] || { echo "no answer; program log:"; tail -20 "$work/program.log"; exit 1; }
cat "$answer"
python3 - "$frames" "$ret" "$end" <<'PY'
import sys
frames = []
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) >= 3:
        frames.append((int(p[0]), int(p[1]), p[2]))
ret, end = int(sys.argv[2]), int(sys.argv[3])
drawn = [f for f in frames if ret <= f[0] < end and "d" in f[2]]
if len(drawn) < 2:
    print("too few drawn frames:", len(drawn))
    sys.exit(1)
durations = sorted(f[1] / 1e6 for f in drawn)
rate = (len(drawn) - 1) / ((drawn[-1][0] - drawn[0][0]) / 1e9)
print(f"window_fps {rate:.1f} frames {len(drawn)} median_ms {durations[len(durations) // 2]:.1f}"
      f" p95_ms {durations[int(len(durations) * 0.95)]:.1f} run_s {(end - ret) / 1e9:.1f}")
PY
