#!/bin/sh
# What the lines typed so far printed is on standard output while the console waits for the next
# line: the output of lines read ahead may be held back, but never while the input is idle.
#
#   writes_before_waiting.sh <gq-console>
set -eu
console=$1
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
mkdir "$work/home"
HOME=$work/home "$console" --no-startup --timeout 60 <"$work/in" >"$work/out" 2>/dev/null &
pid=$!
exec 3>"$work/in"
printf 'print "first\nprint "second\n' >&3
# The two lines are printed while the console waits on the open, idle input.
i=0
until grep -q '^second' "$work/out" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 600 ]; then
    echo "no output while the input waits: '$(cat "$work/out")'" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
printf 'bye\n' >&3
exec 3>&-
wait "$pid"
grep -q '^first' "$work/out"
