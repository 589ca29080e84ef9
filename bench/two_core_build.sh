#!/usr/bin/env bash
# Times a clean `make test` on two cores with ccache off. A fresh clone of a commit (HEAD by
# default) runs its own Makefile's `make test JOBS=2` pinned to two cores; every recipe line is
# timed through a shell that logs it, so the figures are those of the commit's own build, split
# into phases: configure, build, header check, ctest, the release-build tests. Afterwards it
# prints the slowest targets, objects and links from the build's .ninja_log and the slowest tests.
#
#   bench/two_core_build.sh [--rev REV] [--cores LIST] [--jobs N] [--dir DIR] [--keep]
#
# --cores is the taskset list (default 0,1), --jobs make's JOBS (default 2), --dir the scratch
# folder (default a new one under /tmp; removed at the end unless --keep is given). The report
# is also written to <dir>.txt. CPU seconds (user + system of the phase and its children) are
# given beside the wall time: on a loaded machine they show the work itself.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rev=HEAD
cores=0,1
jobs=2
dir=""
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --rev) rev=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--rev REV] [--cores LIST] [--jobs N] [--dir DIR] [--keep]" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] || dir=$(mktemp -d /tmp/two-core-build.XXXXXX)
dir=${dir%/}
report=$dir.txt
rm -rf "$dir"
mkdir -p "$dir/logs"
[ $keep = 1 ] || trap 'rm -rf "$dir"' EXIT

commit=$(git -C "$root" rev-parse "$rev") || exit 2
git clone -q --no-checkout "$root" "$dir/src" && git -C "$dir/src" checkout -q "$commit" || exit 2
src=$dir/src
logs=$dir/logs

# make runs each recipe line through this shell, which appends
# "start<TAB>end<TAB>user+sys<TAB>status<TAB>command" to the step log.
steps=$logs/steps.tsv
shell=$dir/timed-shell
cat >"$shell" <<'EOF'
#!/bin/bash
flag=$1
shift
t0=$(date +%s.%N)
/usr/bin/time -f '%U %S' -o "$GQ_STEP_CPU.$$" /bin/bash "$flag" "$@"
rc=$?
t1=$(date +%s.%N)
# time puts a line of its own before the figures when the command fails.
cpu=$(awk 'END {print $1 + $2}' "$GQ_STEP_CPU.$$" 2>/dev/null)
rm -f "$GQ_STEP_CPU.$$"
printf '%s\t%s\t%s\t%s\t%s\n' "$t0" "$t1" "${cpu:-0}" "$rc" "$(echo "$*" | tr '\n\t' '  ')" >>"$GQ_STEP_LOG"
exit $rc
EOF
chmod +x "$shell"

load=$(cut -d' ' -f1-3 /proc/loadavg)
t0=$(date +%s.%N)
(cd "$src" && CCACHE_DISABLE=1 GQ_STEP_LOG=$steps GQ_STEP_CPU=$logs/cpu \
  taskset -c "$cores" make test JOBS="$jobs" SHELL="$shell") >"$logs/make.log" 2>&1
rc=$?
total=$(echo "$(date +%s.%N) - $t0" | bc)

{
  echo "commit $commit: make test JOBS=$jobs on cores $cores, ccache off, $(date -u '+%F %T') UTC"
  echo "load average at the start: $load"
  echo
  python3 - "$steps" "$total" <<'EOF'
import sys
steps, total = sys.argv[1], float(sys.argv[2])
phases = {}
order = ['deps', 'configure', 'build', 'header check', 'ctest', 'release conf', 'release build',
         'release tests']
def phase(cmd):
    if cmd.startswith(('make ', '/usr/bin/make ')) or 'make --no-print-directory' in cmd:
        return None  # a recursive make: its own lines are timed
    if 'install-deps' in cmd:
        return 'deps'
    release = 'build/release-tests' in cmd
    if 'ctest' in cmd:
        return 'ctest'
    if cmd.startswith('cmake -S'):
        return 'release conf' if release else 'configure'
    if 'gq_header_check' in cmd:
        return 'header check'
    if cmd.startswith('cmake --build'):
        return 'release build' if release else 'build'
    if release:
        return 'release tests'
    return 'other'
failed = []
for line in open(steps):
    t0, t1, cpu, rc, cmd = line.rstrip('\n').split('\t', 4)
    p = phase(cmd.strip())
    if p is None:
        continue
    wall, c = phases.get(p, (0.0, 0.0))
    phases[p] = (wall + float(t1) - float(t0), c + float(cpu))
    if rc != '0':
        failed.append(f'{p}: {cmd.strip()[:100]} (status {rc})')
print(f'{"phase":14} {"wall s":>8} {"cpu s":>8}')
for p in order + sorted(set(phases) - set(order)):
    if p in phases:
        wall, c = phases[p]
        print(f'{p:14} {wall:8.1f} {c:8.1f}')
print(f'{"total":14} {total:8.1f} {sum(c for _, c in phases.values()):8.1f}   ({total / 60:.1f} min)')
for f in failed:
    print('FAILED', f)
EOF
  echo
  for tree in test release-tests; do
    [ -f "$src/build/$tree/.ninja_log" ] || continue
    python3 - "$src/build/$tree/.ninja_log" "build/$tree" <<'EOF'
import collections, os, re, sys
# The log keeps the last run of each output; the outputs of one step (a tool writing many
# files) share its times and command hash, and count once.
steps, seen = {}, set()
for line in open(sys.argv[1]):
    if line.startswith('#'):
        continue
    start, end, _, out, cmd = line.rstrip('\n').split('\t')
    if (start, end, cmd) in seen:
        continue
    seen.add((start, end, cmd))
    steps[out] = (int(end) - int(start)) / 1000.0
kinds = collections.defaultdict(float)
targets = collections.defaultdict(float)
objects, links = [], []
for out, secs in steps.items():
    m = re.search(r'CMakeFiles/([^/]+)\.dir/', out)
    if out.endswith('.gch'):
        kinds['pch'] += secs
    elif out.endswith('.o'):
        if '_headers.dir/' in out:
            kinds['header check'] += secs
            continue
        kinds['compile'] += secs
        if m:
            targets[m.group(1)] += secs
        objects.append((secs, out))
    elif out.endswith('.a'):
        kinds['archive'] += secs
    elif '.' not in os.path.basename(out):
        kinds['link'] += secs
        links.append((secs, out))
    else:
        kinds['other'] += secs
print(f'{sys.argv[2]} steps by kind (wall seconds, summed over the jobs):')
for k, v in sorted(kinds.items(), key=lambda kv: -kv[1]):
    print(f'  {k:14} {v:9.1f}')
print('\nslowest targets (summed compile seconds):')
for k, v in sorted(targets.items(), key=lambda kv: -kv[1])[:15]:
    print(f'  {v:8.1f}  {k}')
print('\nslowest objects:')
for secs, out in sorted(objects, reverse=True)[:10]:
    print(f'  {secs:8.1f}  {out}')
print('\nslowest links:')
for secs, out in sorted(links, reverse=True)[:8]:
    print(f'  {secs:8.1f}  {out}')
print()
EOF
  done
  echo
  echo "slowest tests:"
  grep -E 'Test +#[0-9]+: ' "$logs/make.log" |
    sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -15 |
    awk '{printf "  %8.2f  %s\n", $1, $2}'
  grep -E 'tests passed|Total Test time|^\[  PASSED|^\[  FAILED' "$logs/make.log" | sed 's/^/  /'
  [ $rc = 0 ] || echo "make test FAILED (status $rc); see $logs/make.log"
} | tee "$report"
[ $keep = 1 ] && echo "logs and build trees kept in $dir"
exit $rc
