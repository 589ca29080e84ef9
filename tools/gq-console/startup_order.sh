#!/usr/bin/env bash
# Writes the functions that a start of gq-console runs (`bye` alone, with a fresh HOME), one
# mangled name a line, for the linker to place side by side: the start then touches a few
# pages of code instead of pages all over the program. Given several builds (the release tree
# with and without its profile, whose clones and split-off cold parts are named differently) it
# writes the names of all of them. Regenerate after large changes to the start; a name the
# program no longer has is skipped at the link, a new one stays where it falls.
#
#   tools/gq-console/startup_order.sh <gq-console> [<gq-console> ...] > tools/gq-console/startup_order.txt
set -euo pipefail

[ $# -gt 0 ] || {
  echo "usage: startup_order.sh <gq-console> [<gq-console> ...]" >&2
  exit 2
}
command -v valgrind >/dev/null || {
  echo "startup_order.sh: valgrind not found" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo bye >"$work/bye.lgo"
n=0
for console in "$@"; do
  n=$((n + 1))
  rm -rf "$work/home" && mkdir "$work/home"
  HOME=$work/home valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/out" \
    "$console" --timeout 3600 <"$work/bye.lgo" >/dev/null 2>"$work/log"
  # Function names follow fn= (and cfn= for callees) at their first mention; only the program's
  # own are kept (a recursion depth, name'2, and the C library's functions are not among them).
  sed -nE 's/^c?fn=\([0-9]+\) (.*)$/\1/p' "$work/out" | LC_ALL=C sort -u >"$work/ran"
  nm --defined-only "$console" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | LC_ALL=C sort -u >"$work/own"
  LC_ALL=C comm -12 "$work/ran" "$work/own" >"$work/names.$n"
done
LC_ALL=C sort -u "$work"/names.*
