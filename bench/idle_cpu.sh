#!/bin/sh
# Idle CPU of the program and the time from a typed key to its echo: starts it on a virtual
# display, waits for the prompt, optionally types a Logo line and waits for its drawing to settle,
# reports pidstat's figure over ten seconds, then types IDLE_KEYS letters (10) one by one and
# reports the median and the slowest time from each key to the end of the first drawn frame
# whose text changed (from the frame record), and how many of the frames that changed text drew
# only the changed cells' rectangle.
#
#   bench/idle_cpu.sh path/to/gyroquill [options...]
#   IDLE_LINE='repeat 200000 [fd 1 rt 1]'  the line typed first (none by default)
#   IDLE_SETTLE=15                         seconds before measuring (after the line)
#   IDLE_SHOT=file.png                     a screenshot at the end
set -eu
bin=${1:?usage: idle_cpu.sh path/to/gyroquill [options...]}
shift
settle=${IDLE_SETTLE:-15}
keys=${IDLE_KEYS:-10}
home=$(mktemp -d)
prog=
# The server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$home/display" >/dev/null 2>&1 &
xvfb=$!
trap '[ -n "$prog" ] && kill "$prog" 2>/dev/null && wait "$prog"; kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$home"' EXIT
while [ ! -s "$home/display" ]; do sleep 0.1; done
display=:$(cat "$home/display")
export DISPLAY="$display"
DISPLAY=$display HOME=$home GQ_FRAME_STATS="$home/frames.txt" "$bin" "$@" >"$home/out.log" 2>&1 &
prog=$!
xdotool search --sync --onlyvisible --name '^Gyroquill$' >/dev/null 2>&1 || true
if [ -n "${IDLE_LINE:-}" ]; then
  sleep 6
  xdotool type --delay 10 "$IDLE_LINE"
  xdotool key Return
fi
sleep "$settle"
# The %CPU column is found by its heading: its place differs between sysstat versions.
pidstat -p "$prog" 10 1 | awk '/%CPU/ && !c {for (i = 1; i <= NF; i++) if ($i == "%CPU") c = i - NF}
  /Average/ {print "idle_cpu_percent", $(NF + c)}' || { echo "the program ended:"; tail -20 "$home/out.log"; }
: >"$home/keys.txt"
i=0
while [ "$i" -lt "$keys" ]; do
  echo "$(date +%s%N)" >>"$home/keys.txt"
  xdotool key a
  sleep 0.4
  i=$((i + 1))
done
sleep 1
# Each key: the first drawn frame with changed text that began after it.
python3 - "$home/frames.txt" "$home/keys.txt" <<'PY'
import sys
frames = [l.split() for l in open(sys.argv[1]) if len(l.split()) == 3]
frames = [(int(a), int(b), c) for a, b, c in frames]
waits = []
for k in (int(l) for l in open(sys.argv[2]) if l.strip()):
    hit = next((f for f in frames if f[0] >= k and "t" in f[2] and "d" in f[2]), None)
    if hit:
        waits.append((hit[0] + hit[1] - k) / 1e6)
waits.sort()
if waits:
    print("key_echo_median_ms %.1f" % waits[len(waits) // 2])
    print("key_echo_max_ms %.1f" % waits[-1])
texts = [f for f in frames if "t" in f[2] and "d" in f[2]]
print("text_frames %d area_frames %d" % (len(texts), sum("a" in f[2] for f in texts)))
PY
import -window root "$home/screen.png" && cp "$home/screen.png" "${IDLE_SHOT:-/dev/null}"
