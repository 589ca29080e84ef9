#!/usr/bin/env bash
# Types a scene and its exports into gq-console in a fresh empty HOME with no display, then
# reads every file back.
#   run.sh GQ_CONSOLE PYTHON READ_BACK_SCRIPT
set -euo pipefail
console=$(realpath "$1") python=$2 script=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
# The software driver keeps its compiled shaders to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0
cd "$work"
"$console" --no-startup --timeout 120 > "$work/console.txt" 2>&1 <<'LOGO'
ht
voxel 10
savestl "cube
savestlmono "cube
cs ht
quad 20 10
savestl "flat
stlbacking
savestl "flatback
nostlbacking
cs ht
savestl "empty
cs ht fd 100
savestl "linesonly
savepng [640 480] "shot
savepng [1024 576] "line
LOGO
cat "$work/console.txt"
"$python" "$script" "$HOME" "$work/console.txt"
