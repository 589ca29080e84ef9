#!/bin/sh
# A file a program opened and wrote to but never closed holds what was written once the console
# has ended, by bye or by the end of its input.
#
#   bye_keeps_files.sh <gq-console>
set -eu
console=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for ending in 'bye\n' ''; do
  rm -rf "$home/gyroquill"
  printf "open \"kept.txt\nsetwrite \"kept.txt\nprint \"hello\nprint [two words]\n$ending" |
    HOME=$home "$console" --timeout 60 >/dev/null 2>&1
  if ! printf 'hello\r\ntwo words\r\n' | cmp -s - "$home/gyroquill/guest/kept.txt"; then
    echo "after '$ending': kept.txt holds '$(cat "$home/gyroquill/guest/kept.txt" 2>&1)'" >&2
    exit 1
  fi
done
