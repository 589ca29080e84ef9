#!/bin/sh
# Idle CPU of the program: starts it on a virtual display, waits for the prompt, and reports
# pidstat's figure over ten seconds. Usage: bench/idle_cpu.sh path/to/gyroquill [options...]
set -eu
bin=${1:?usage: idle_cpu.sh path/to/gyroquill [options...]}
shift
settle=${IDLE_SETTLE:-15}
home=$(mktemp -d)
prog=
# The server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$home/display" >/dev/null 2>&1 &
xvfb=$!
trap '[ -n "$prog" ] && kill "$prog" 2>/dev/null && wait "$prog"; kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$home"' EXIT
while [ ! -s "$home/display" ]; do sleep 0.1; done
display=:$(cat "$home/display")
DISPLAY=$display HOME=$home "$bin" "$@" >"$home/out.log" 2>&1 &
prog=$!
sleep "$settle"
pidstat -p "$prog" 10 1 || { echo "the program ended:"; tail -20 "$home/out.log"; }
DISPLAY=$display import -window root "$home/screen.png" && cp "$home/screen.png" "${IDLE_SHOT:-/dev/null}"
