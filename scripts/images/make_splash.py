#!/usr/bin/env python3
"""Draws the start-up splash picture, assets/images/fernwick-splash.png.

The picture is made here from nothing but arithmetic: a night-blue gradient, three rings of a
gyroscope seen at an angle with a turtle's trail spiralling through them, and the program's name
in block letters of a 5 by 7 alphabet defined below. Run from the repository root:

    scripts/images/make_splash.py

It writes a 1024 by 576 (16:9) 8-bit RGB PNG; the window stretches it over the play field.
"""

import math
import os
import struct
import zlib

W, H = 1024, 576
OUT = os.path.join("assets", "images", "fernwick-splash.png")

# 5 by 7 block letters, one string of five columns per row, '#' lit.
LETTERS = {
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ### "],
    "Y": ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
}


def blend(pix, x, y, colour, alpha):
    if 0 <= x < W and 0 <= y < H and alpha > 0:
        i = (y * W + x) * 3
        for c in range(3):
            pix[i + c] = int(pix[i + c] * (1 - alpha) + colour[c] * alpha)


def dot(pix, cx, cy, radius, colour):
    """A soft-edged disc."""
    r = int(math.ceil(radius + 1))
    for y in range(int(cy) - r, int(cy) + r + 1):
        for x in range(int(cx) - r, int(cx) + r + 1):
            d = math.hypot(x - cx, y - cy)
            blend(pix, x, y, colour, max(0.0, min(1.0, radius + 0.5 - d)))


def project(p):
    """A point of the gyroscope (unit scale) seen from slightly above, onto the picture."""
    x, y, z = p
    tilt = math.radians(22)
    y, z = y * math.cos(tilt) - z * math.sin(tilt), y * math.sin(tilt) + z * math.cos(tilt)
    scale = 170 / (1 + z * 0.18)
    return W / 2 + x * scale, 235 - y * scale, z


def ring(pix, rotate, colour):
    for k in range(1400):
        a = 2 * math.pi * k / 1400
        x, y, z = rotate((math.cos(a), math.sin(a), 0.0))
        sx, sy, depth = project((x, y, z))
        shade = 0.65 + 0.35 * (1 - (depth + 1) / 2)
        dot(pix, sx, sy, 2.2, tuple(int(c * shade) for c in colour))


def rot_x(t):
    return lambda p: (p[0], p[1] * math.cos(t) - p[2] * math.sin(t),
                      p[1] * math.sin(t) + p[2] * math.cos(t))


def rot_y(t):
    return lambda p: (p[0] * math.cos(t) + p[2] * math.sin(t), p[1],
                      -p[0] * math.sin(t) + p[2] * math.cos(t))


def main():
    pix = bytearray(W * H * 3)
    top, bottom = (8, 12, 36), (18, 52, 84)
    for y in range(H):
        t = y / (H - 1)
        row = bytes(int(top[c] + (bottom[c] - top[c]) * t) for c in range(3)) * W
        pix[y * W * 3:(y + 1) * W * 3] = row

    ring(pix, rot_x(math.pi / 2), (230, 170, 60))
    ring(pix, rot_y(math.radians(60)), (90, 200, 230))
    ring(pix, lambda p: rot_y(math.radians(-60))(p), (200, 110, 220))
    # The turtle's trail: a spiral climbing through the rings.
    for k in range(2400):
        t = k / 2400
        a = 6 * math.pi * t
        r = 0.15 + 0.55 * t
        sx, sy, _ = project((r * math.cos(a), -0.8 + 1.6 * t, r * math.sin(a)))
        dot(pix, sx, sy, 1.6, (120, 240, 140))
    # The turtle at the end of its trail, a small arrow head.
    hx, hy, _ = project((0.7 * math.cos(6 * math.pi), 0.8, 0.7 * math.sin(6 * math.pi)))
    for k in range(12):
        dot(pix, hx - k * 0.9, hy + k * 1.1, 5 - k * 0.35, (120, 240, 140))
        dot(pix, hx + k * 0.9, hy + k * 1.1, 5 - k * 0.35, (120, 240, 140))

    name, cell, gap = "GYROQUILL", 9, 12
    width = len(name) * 5 * cell + (len(name) - 1) * gap
    x0, y0 = (W - width) // 2, 440
    for i, ch in enumerate(name):
        for row, bits in enumerate(LETTERS[ch]):
            for col, b in enumerate(bits):
                if b != "#":
                    continue
                bx = x0 + i * (5 * cell + gap) + col * cell
                by = y0 + row * cell
                for y in range(by, by + cell - 1):
                    for x in range(bx, bx + cell - 1):
                        blend(pix, x, y, (240, 236, 220), 1.0)

    # PNG: 8-bit RGB, each row filtered with "up", which a vertical gradient makes mostly zero.
    raw = bytearray()
    stride = W * 3
    for y in range(H):
        row = pix[y * stride:(y + 1) * stride]
        prev = pix[(y - 1) * stride:y * stride] if y else bytes(stride)
        raw.append(2)
        raw.extend((row[i] - prev[i]) & 0xFF for i in range(stride))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
