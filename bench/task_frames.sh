#!/usr/bin/env bash
# Bytes of the coroutine frames of the evaluator's tasks in gq-console (release build). A call by
# a plain word is a level of the call machine (MachineTask), whose frame is one however deep
# the calls go; the routes through a primitive that runs Logo code hold frames of the others at
# each level (a nested run, a prefixed call, a statement's own task). A task's start takes its frame off the driver's frame stack; the size it asks for, the
# frame and its header rounded up to 16 bytes, is the first constant it compares the room left
# with, read here from the machine code.
#
#   bench/task_frames.sh [task ...]      (default the tasks of the call routes; GQ_BENCH_BUILD
#                                         picks the build folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GQ_BENCH_BUILD:-$root/build/release}
gq="$build/tools/gq-console/gq-console"
tasks=("$@")
[ ${#tasks[@]} -gt 0 ] || tasks=(MachineTask CallUserPrefixedTask SolveTask SolveSeveralTask
  SolveUnresolvedTask SolveAssignmentTask CallBuiltinTask CallPlainWordsTask WalkNestedTask
  RunTillTask RunProcTask RunNestedTask WhileTestsTask)

if [ ! -x "$gq" ]; then
  echo "no gq-console in $build: build the release tree first (scripts/build-release gq-console)" >&2
  exit 1
fi

symbols=$(nm "$gq")
printf '%-24s %8s\n' task bytes
for task in "${tasks[@]}"; do
  # The start of the task: the member of the driver named so, not its resume or destroy parts.
  line=$(grep -E " [Tt] _ZN2gq4logo10LogoDriver[0-9]+${task}E" <<<"$symbols" | grep -v Frame | head -1 || true)
  if [ -z "$line" ]; then
    printf '%-24s %8s\n' "$task" "-"
    continue
  fi
  start=$((16#${line%% *}))
  need=$(objdump -d --no-show-raw-insn --start-address="$start" --stop-address=$((start + 300)) "$gq" |
    grep -m1 -oE 'cmp +\$0x[0-9a-f]+,%r' | grep -oE '0x[0-9a-f]+' || true)
  if [ -z "$need" ]; then
    printf '%-24s %8s\n' "$task" "?"
  else
    printf '%-24s %8s\n' "$task" $((need + 1))
  fi
done
