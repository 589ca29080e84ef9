# Sourced by the window benches: start_xvfb WORK starts Xvfb (on display GQ_BENCH_DISPLAY when
# set, else a free one), sets xvfb_pid for the caller's clean-up and exports DISPLAY for Mesa's
# software GL. WORK receives the server's log and its display number.
start_xvfb() {
  local work=$1
  if [ -n "${GQ_BENCH_DISPLAY:-}" ]; then
    Xvfb ":$GQ_BENCH_DISPLAY" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$GQ_BENCH_DISPLAY" ] && break; sleep 0.1; done
    echo "$GQ_BENCH_DISPLAY" >"$work/display"
  else
    # Xvfb writes its display number to the descriptor given once it takes connections.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
  fi
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  export LIBGL_ALWAYS_SOFTWARE=1
}
