#!/usr/bin/env bash
# Builds the readers' fuzz targets with clang (libFuzzer, address and undefined checks) and runs
# each for a given time, at most FUZZ_JOBS at once, from a seed corpus its seed program writes.
# Prints the executions and the crash files of every target.
# Usage: bench/fuzz.sh [SECONDS] [TARGET...]   (targets: ogdl wav ogg song disk zip turtle_json
#        logo_line workspace setstate share workspace_load editor_http editor_ws
#        editor_envelope; all by default)
# FUZZ_BUILD (build/fuzz), FUZZ_JOBS (4), FUZZ_BUILD_JOBS (3), FUZZ_CLANG (clang-16).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ogdl wav ogg song disk zip turtle_json logo_line workspace setstate share
  workspace_load editor_http editor_ws editor_envelope)
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-4}
clang=${FUZZ_CLANG:-clang-16}
version=${clang#clang-}

# The fuzz build's own packages, apart from scripts/install-deps: the normal build needs neither.
need=()
for p in "$clang" "libclang-rt-$version-dev"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "fuzz: installing ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$clang" \
  -DCMAKE_CXX_COMPILER="clang++-$version" -DGQ_FUZZ=ON -DGQ_SANITIZE=address,undefined >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("${t}_fuzz" "${t}_fuzz_seeds"); done
ninja -C "$build" -j "${FUZZ_BUILD_JOBS:-3}" "${build_targets[@]}"

work=$build/fuzz-runs
mkdir -p "$work"
run() {
  local t=$1
  local corpus=$work/$t/corpus crashes=$work/$t/crashes/
  mkdir -p "$corpus" "$crashes"
  "$build/fuzz/${t}_fuzz_seeds" "$corpus"
  # A fresh home: no reader may touch the user's files.
  HOME=$(mktemp -d) LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp "$build/fuzz/${t}_fuzz" "$corpus" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=3072 -malloc_limit_mb=2048 -artifact_prefix="$crashes" -print_final_stats=1 \
    -close_fd_mask=1 >"$work/$t/log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-12s %14s %8s  %s\n' target executions crashes files
for t in "${targets[@]}"; do
  execs=$(grep -aho 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | tail -1 | grep -o '[0-9]*$' || true)
  files=$(ls "$work/$t/crashes" 2>/dev/null | tr '\n' ' ')
  count=$(ls "$work/$t/crashes" 2>/dev/null | wc -l)
  printf '%-12s %14s %8s  %s\n' "$t" "${execs:-?}" "$count" "$files"
done
