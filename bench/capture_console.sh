#!/usr/bin/env bash
# Whole captures typed into gq-console with no display: `savepng` at 1024 x 576 and 1920 x 1080
# and `savestl`, each over a scene of distinct segments and one of solids, with the world's two
# full re-renders that every capture makes included. Each case runs the scene alone and the
# scene with five captures, in a fresh HOME; the difference of the two wall times, over five,
# is the cost of one capture.
#
#   bench/capture_console.sh [path/to/gq-console]
#
# Without a console path gq-console is taken from build/release (built when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gq=${1:-$root/build/release/tools/gq-console/gq-console}
if [ ! -x "$gq" ]; then
  "$root/scripts/build-release" gq-console >/dev/null
fi
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run NAME SCRIPT: wall seconds of one console run
  local home=$work/$1
  rm -rf "$home"
  mkdir -p "$home"
  local start end
  start=$(date +%s.%N)
  HOME=$home "$gq" --no-startup --timeout 600 <<<"$2" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

segments='ht repeat 10000 [fd 2 rt 0.001 * repcount]'
solids='ht repeat 333 [pu setxy (random 800) - 400 (random 460) - 230 pd voxel 10 sphere 6 8 8 cylinder 4 10 16]'

printf '%-28s %12s %12s %14s\n' case "scene s" "with 5 s" "per capture s"
for scene in segments solids; do
  body=${!scene}
  for cap in 'savepng [1024 576] "shot' 'savepng [1920 1080] "shot' 'savestl "model'; do
    base=$(run base "$body")
    caps="$body"$'\n'"$cap"$'\n'"$cap"$'\n'"$cap"$'\n'"$cap"$'\n'"$cap"
    with=$(run with "$caps")
    per=$(echo "($with - $base) / 5" | bc -l)
    printf '%-28s %12.3f %12.3f %14.3f\n' "$scene ${cap%% \"*}" "$base" "$with" "$per"
  done
done
