#!/usr/bin/env bash
# The orbit frame rate against a bare GL program, and the time a long walk takes to show.
#
# Starts one Xvfb with Mesa's software GL and, for each segment count:
#  - runs the line through gq-console for the time until the prompt is back (the machine side:
#    the Logo run, the recording, the render passes and the publication; an empty run's start-up
#    and exit taken off). The window's console blinks its cursor, so the frame record cannot
#    tell when the prompt came back there;
#  - runs the release program with -fps 60 (GQ_BENCH_FPS) and its frame record on (GQ_FRAME_STATS), types
#    `repeat n [fd 1 rt 1]` with xdotool, and takes the time from Return until the end of the
#    first frame that shows the whole drawing;
#  - drags the left button across the window in small steps, which orbits the camera, and takes
#    the drawn frames a second and the median and 95th-percentile time of the frame callback;
#  - runs the baseline (bench/orbit_baseline) in the same display on the same segments; the
#    ratio column compares the frame rates, the clocked column the program's with the baseline's
#    held to the program's frame clock (60 a second).
# Each measurement is taken GQ_BENCH_RUNS times (3); the table shows their medians.
#
#   bench/orbit_fps.sh [segments ...]     (200000 and 1000000 by default; GQ_BENCH_BUILD picks
#                                          the build folder, build/release-bench by default;
#                                          GQ_BENCH_KEEP a folder for the frame records,
#                                          GQ_BENCH_FPS the program's -fps, 60 by default; the
#                                          baseline is not held to a rate, so a rate above its
#                                          own compares the renderers alone; GQ_BENCH_LINE a
#                                          Logo line typed instead of the walk, a terrain say,
#                                          with the segments argument only as the row's label
#                                          and no baseline run; GQ_BENCH_DISPLAY the X display
#                                          to start, a free one otherwise; GQ_BENCH_DRAG_STEP_MS
#                                          the milliseconds between two steps of the drag, 15 by
#                                          default: the program draws a frame only when the camera
#                                          has moved since the last tick of its 60 Hz frame clock,
#                                          and steps near the clock's period beat with it)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release-bench}
runs=${GQ_BENCH_RUNS:-3}
drag_seconds=${GQ_BENCH_DRAG_SECONDS:-8}
fps=${GQ_BENCH_FPS:-60}
drag_step_ms=${GQ_BENCH_DRAG_STEP_MS:-15}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(200000 1000000)

if [ -z "${GQ_BENCH_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGQ_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" -j2 --target gyroquill gq_orbit_baseline gq-console >/dev/null
fi
program="$build/src/kelbrin/gyroquill"
baseline="$build/bench/orbit_baseline/gq_orbit_baseline"
stats="$root/bench/orbit_stats.py"
console="$build/tools/gq-console/gq-console"

work=$(mktemp -d)
xvfb_pid=""
prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/xvfb.sh
. "$root/bench/xvfb.sh"
start_xvfb "$work"

now_ns() { date +%s%N; }

# The drag: press at the left, then across and back in 4-pixel steps every GQ_BENCH_DRAG_STEP_MS
# (15 ms) for the seconds asked, as one xdotool run.
drag_args() {
  local steps=$((drag_seconds * 1000 / drag_step_ms)) x=200 dir=4 args=(mousemove 200 300 mousedown 1)
  local pause
  pause=$(awk -v m="$drag_step_ms" 'BEGIN {printf "%.3f", m / 1000}')
  for _ in $(seq "$steps"); do
    x=$((x + dir))
    if [ $x -ge 820 ] || [ $x -le 200 ]; then dir=$((-dir)); fi
    args+=(mousemove "$x" 300 sleep "$pause")
  done
  args+=(mouseup 1)
  echo "${args[@]}"
}

# One program run for n segments; prints the orbit_stats.py lines.
program_run() {
  local n=$1 home="$work/home" frames="$work/frames.txt" deadline last
  rm -rf "$home" "$frames"
  mkdir -p "$home"
  HOME="$home" GQ_FRAME_STATS="$frames" "$program" -fps "$fps" >"$work/program.log" 2>&1 &
  prog_pid=$!
  if ! xdotool search --sync --onlyvisible --name '^Gyroquill$' >/dev/null 2>&1; then
    echo "no program window" >&2
    return 1
  fi
  xdotool mousemove 600 300
  # The splash (3 s) and the machine's start.
  sleep 7
  xdotool type --delay 10 "$(walk_line "$n")"
  sleep 1
  local ret
  ret=$(now_ns)
  xdotool key Return
  # Done when the scene has changed since Return and then not for 3 seconds.
  deadline=$(( $(date +%s) + 600 ))
  while :; do
    sleep 1
    [ -s "$frames" ] || continue
    last=$(awk -v r="$ret" '$1 >= r && $3 ~ /g/ {t = $1 + $2} END {printf "%.0f\n", t}' "$frames")
    if [ "$last" -gt 0 ] && [ $(( $(now_ns) - last )) -gt 3000000000 ]; then break; fi
    if [ "$(date +%s)" -gt "$deadline" ]; then echo "the drawing did not settle" >&2; break; fi
  done
  local from to
  from=$(now_ns)
  # shellcheck disable=SC2046
  xdotool $(drag_args)
  to=$(now_ns)
  sleep 1.5
  kill "$prog_pid" 2>/dev/null || true
  wait "$prog_pid" 2>/dev/null || true
  prog_pid=""
  if [ -n "${GQ_BENCH_KEEP:-}" ]; then
    mkdir -p "$GQ_BENCH_KEEP"
    cp "$frames" "$GQ_BENCH_KEEP/frames-$n-$(date +%s).txt"
    echo "$ret $from $to" >>"$GQ_BENCH_KEEP/times-$n.txt"
  fi
  python3 "$stats" "$frames" "$ret" "$from" "$to"
}

# Milliseconds gq-console takes for a line and the print after it, in a fresh home.
console_ms() {
  local start end out
  rm -rf "$work/chome"
  mkdir -p "$work/chome"
  start=$(now_ns)
  out=$(printf '%s\nprint "benchdone\n' "$1" | HOME="$work/chome" "$console" --timeout 3600 2>&1 || true)
  end=$(now_ns)
  case "$out" in *benchdone*) echo $(((end - start) / 1000000)) ;; *) echo "console run failed" >&2; echo 0 ;; esac
}

# The line a run types: the walk of n segments, or the line asked for.
walk_line() { echo "${GQ_BENCH_LINE:-repeat $1 [fd 1 rt 1]}"; }

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else print v[int((NR + 1) / 2)]}'; }

empty=$(console_ms 'st')
# The window loop ticks 60 times a second (its clock is fixed), so the program draws at most 60
# frames a second; clocked is the ratio to the baseline held to that rate, min(baseline, 60).
clock_hz=60
printf '%9s %9s %9s %7s %7s %10s %8s %10s %11s\n' segments program baseline ratio clocked median_ms p95_ms \
  prompt_ms picture_ms
for n in "${counts[@]}"; do
  : >"$work/results"
  for _ in $(seq "$runs"); do
    echo "c prompt_ms $(($(console_ms "$(walk_line "$n")") - empty))" >>"$work/results"
    program_run "$n" | sed 's/^/p /' >>"$work/results" || true
    if [ -z "${GQ_BENCH_LINE:-}" ]; then
      "$baseline" "$n" "$drag_seconds" 2>/dev/null | awk '{print "b fps", $NF}' >>"$work/results" || true
    fi
  done
  pick() { awk -v w="$1" -v k="$2" '$1 == w && $2 == k {print $3}' "$work/results" | median; }
  p=$(pick p fps) b=$(pick b fps)
  ratio=$(awk -v p="$p" -v b="$b" 'BEGIN {if (p + 0 > 0 && b + 0 > 0) printf "%.2f", p / b; else print "-"}')
  clocked=$(awk -v p="$p" -v b="$b" -v c="$clock_hz" \
    'BEGIN {if (b > c) b = c; if (p + 0 > 0 && b + 0 > 0) printf "%.2f", p / b; else print "-"}')
  printf '%9d %9s %9s %7s %7s %10s %8s %10s %11s\n' "$n" "$p" "$b" "$ratio" "$clocked" "$(pick p median_ms)" \
    "$(pick p p95_ms)" "$(pick c prompt_ms)" "$(pick p picture_ms)"
  if [ -n "${GQ_BENCH_VERBOSE:-}" ]; then cat "$work/results" >&2; fi
done
