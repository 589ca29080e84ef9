#!/usr/bin/env python3
"""Reads a frame record (GQ_FRAME_STATS: "<start ns> <duration ns> <flags>" a line) and prints
the numbers orbit_fps.sh reports, as "key value" lines.

  orbit_stats.py FILE RETURN_NS DRAG_FROM_NS DRAG_TO_NS

picture_ms  from Return to the end of the last frame that drew a changed scene before the drag
fps         drawn frames a second during the drag (its first half second left out)
median_ms, p95_ms   the frame callback's time over the drawn frames of the drag
"""
import sys


def percentile(values, p):
    """The nearest-rank percentile of a non-empty list."""
    s = sorted(values)
    k = max(0, min(len(s) - 1, int(-(-p * len(s) // 100)) - 1))
    return s[k]


def summarise(frames, ret, drag_from, drag_to):
    out = {}
    before = [f for f in frames if ret <= f[0] < drag_from]
    scene = [f for f in before if "g" in f[2] and "d" in f[2]]
    if scene:
        last = scene[-1]
        out["picture_ms"] = (last[0] + last[1] - ret) / 1e6
        out["scene_frames"] = len(scene)
        out["slowest_scene_ms"] = max(f[1] for f in scene) / 1e6
    start = drag_from + 500_000_000
    drawn = [f for f in frames if start <= f[0] < drag_to and "d" in f[2]]
    if len(drawn) >= 2:
        out["fps"] = (len(drawn) - 1) / ((drawn[-1][0] - drawn[0][0]) / 1e9)
        durations = [f[1] / 1e6 for f in drawn]
        out["median_ms"] = percentile(durations, 50)
        out["p95_ms"] = percentile(durations, 95)
        out["frames"] = len(drawn)
    return out


def main():
    path, ret, drag_from, drag_to = sys.argv[1], *map(int, sys.argv[2:5])
    frames = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                frames.append((int(parts[0]), int(parts[1]), parts[2]))
    for k, v in summarise(frames, ret, drag_from, drag_to).items():
        print(k, f"{v:.3f}" if isinstance(v, float) else v)


if __name__ == "__main__":
    main()
