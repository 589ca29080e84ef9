#!/bin/sh
# The boot's diagnostics reach standard error whole and in their order, each as its own
# time-stamped entry, ahead of what the slot logs once the console runs.
#
#   boot_log_in_order.sh <gq-console>
set -eu
console=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf 'print "hi\nbye\n' | HOME=$home "$console" --timeout 60 >/dev/null 2>"$home/err"
# Each thread's entries come in its own order: the machine thread's ('reboot', its launch, then
# the launch's success once the slot has answered), the slot's (its loop, then its first task),
# and the launch's success after the slot's first task, which it waits for; the teardown last.
in_order() {
  last=0
  for entry in "$@"; do
    at=$(grep -n -F -- "$entry" "$home/err" | head -n 1 | cut -d: -f1)
    if [ -z "$at" ] || [ "$at" -le "$last" ]; then
      echo "'$entry' missing or out of order (line ${at:-none}, after line $last):" >&2
      cat "$home/err" >&2
      exit 1
    fi
    last=$at
  done
}
in_order 'reboot for slot 0' 'ApplyLaunchConfig: <nil>' 'bootstrapping logo' \
  'TEAR DOWN IS HAPPENING!!!!'
in_order 'reboot for slot 0' 'entered mainloop' 'Received task request: vm.audio.setspeakervolume' \
  'Responded to task: {Err:<nil> Value:0.5}' 'bootstrapping logo'
if grep -v -E '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$home/err" >&2; then
  echo "entries above lack their time stamp" >&2
  exit 1
fi
