"""Reads the capture check's exports back: every STL file with numpy-stl, the pictures by size.

Usage: read_back.py HOME CONSOLE_OUTPUT
"""
import os
import struct
import sys
import zlib

import numpy
from stl import mesh as stlmesh

home, console_path = sys.argv[1], sys.argv[2]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def find(name):
    for root, dirs, files in os.walk(home):
        if name in dirs or name in files:
            return os.path.join(root, name)
    return None


def models(folder):
    path = find(folder)
    check(path is not None, folder + " exists")
    if path is None:
        return {}
    out = {}
    for f in sorted(os.listdir(path)):
        m = stlmesh.Mesh.from_file(os.path.join(path, f), calculate_normals=False)
        out[f] = m
    return out


def unit_normals_follow_winding(m, what):
    v0, v1, v2 = m.v0.astype(numpy.float64), m.v1.astype(numpy.float64), m.v2.astype(numpy.float64)
    cross = numpy.cross(v1 - v0, v2 - v0)
    lengths = numpy.linalg.norm(cross, axis=1)
    want = cross / lengths[:, None]
    stored = m.normals.astype(numpy.float64)
    check(numpy.allclose(numpy.linalg.norm(stored, axis=1), 1, atol=1e-5), what + ": unit normals")
    check(numpy.allclose(stored, want, atol=1e-5), what + ": normals follow the vertex order")


def edges_twice_once_each_way(m, what):
    edges = {}
    for tri in m.vectors:
        pts = [tuple(numpy.round(p, 4)) for p in tri]
        for a, b in ((pts[0], pts[1]), (pts[1], pts[2]), (pts[2], pts[0])):
            edges[(a, b)] = edges.get((a, b), 0) + 1
    ok = all(n == 1 and edges.get((b, a)) == 1 for (a, b), n in edges.items())
    check(ok, what + ": every edge used twice, once each way")


cube = models("cube.mdl")
check(sorted(cube) == ["model_color_FFFFFF:nil.stl", "model_color_mono.stl"],
      "cube.mdl holds the untextured group and the mono model, got %r" % sorted(cube))
for name, m in cube.items():
    what = "cube " + name
    check(len(m.vectors) == 12, what + ": 12 facets, got %d" % len(m.vectors))
    unit_normals_follow_winding(m, what)
    volume, _, _ = m.get_mass_properties()
    check(abs(volume - 1000) < 1e-2, what + ": volume +1000, got %r" % volume)
    edges_twice_once_each_way(m, what)
check(find("model_color_mono.stl") is not None, "savestlmono wrote model_color_mono.stl")

flat = models("flat.mdl")
check(sum(len(m.vectors) for m in flat.values()) == 2, "quad 20 10: two facets")
for name, m in flat.items():
    unit_normals_follow_winding(m, "flat " + name)
back = models("flatback.mdl")
check(sum(len(m.vectors) for m in back.values()) == 4, "quad 20 10 after stlbacking: four facets")

console = open(console_path, encoding="utf-8", errors="replace").read().lower()
check(console.count("stl export failed") == 1, "an empty scene: STL Export failed")
check(find("empty.mdl") is None or not os.listdir(find("empty.mdl")), "nothing written for empty")
# Turtle lines become pipes: closed, outward solids.
pipes = models("linesonly.mdl")
check(sum(len(m.vectors) for m in pipes.values()) > 0, "fd 100: the line as a pipe")
for name, m in pipes.items():
    unit_normals_follow_winding(m, "pipe " + name)
    volume, _, _ = m.get_mass_properties()
    check(volume > 0, "pipe " + name + ": positive volume, got %r" % volume)


def png_size(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is a PNG")
    w, h = struct.unpack(">II", data[16:24])
    return w, h


for name, size in (("shot.png", (640, 480)), ("line.png", (1024, 576))):
    path = find(name)
    check(path is not None, name + " written")
    if path:
        check(png_size(path) == size, name + " is %dx%d" % size)

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("capture check: every export read back")
