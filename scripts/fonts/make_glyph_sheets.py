#!/usr/bin/env python3
"""Draws the bitmap-font glyph sheets under assets/fonts/.

The glyphs come from public-domain fixed faces (Debian's xfonts-base: 5x7, 5x8 and 10x20, all
ISO10646) with GNU Unifont (Debian's unifont) for the symbols they lack. Needs the packages
xfonts-base, pcf2bdf and unifont; run from the repository root:

    scripts/fonts/make_glyph_sheets.py

Layout of a sheet: cells in reading order from the top-left corner, 16 per row; only the alpha
channel counts (255 lit, 0 unlit), the colour is white.
  7 by 8 sheets:     128 x 256 pixels, pitch 8 x 8 (one column of padding after each cell);
                     the box-drawing sheet 128 x 80
  teletext sheets:   323 x 123 pixels, pitch 20 x 20; the box-drawing sheet 323 x 203; the
                     mosaic sheets hold glyphs 544-639 (contiguous) and 800-895 (separated)

Every character the console can hold draws something: the alternate characters 1056-1151
(U+0420-U+047F) all have glyphs in both sizes (the prompt mark U+047F and Shift U+0420 are
drawn here), and the teletext font, the default console font, has Latin-1 and box drawing too.
"""

import gzip
import os
import struct
import subprocess
import sys
import zlib

MISC = "/usr/share/fonts/X11/misc"
UNIFONT = "/usr/share/unifont/unifont.hex"
OUT = os.path.join("assets", "fonts")

# Glyph codes above 1023 that stand for Unicode symbols when screen text is copied.
HIGH_CHARS = {
    1024: 0x263B, 1025: 0x2660, 1026: 0x2503, 1027: 0x2501, 1028: 0x2594, 1029: 0x2594,
    1030: 0x2581, 1031: 0x258F, 1032: 0x2595, 1033: 0x256E, 1034: 0x2570, 1035: 0x256F,
    1041: 0x26AB, 1043: 0x2665, 1045: 0x256D, 1047: 0x26AA, 1048: 0x2663, 1050: 0x2666,
    1052: 0x2B60, 1053: 0x2B62, 1054: 0x2B61, 1055: 0x2B63, 1057: 0x2592, 1058: 0x2592,
}


# Box drawing and block elements, U+2500-U+259F, a sheet of their own in each size.
BOX_FIRST, BOX_LAST = 0x2500, 0x259F

# Our own glyphs for the marks the console shows: "#" lit, anything else unlit.
PROMPT_7x8 = [
    ".......",
    ".#.....",
    ".##....",
    ".###...",
    ".####..",
    ".###...",
    ".##....",
    ".#.....",
]
SHIFT_7x8 = [
    "...#...",
    "..#.#..",
    ".#...#.",
    "##...##",
    "..#.#..",
    "..#.#..",
    "..###..",
    ".......",
]
# Teletext glyphs are drawn 10 wide and widened to 20, as the face they come from.
PROMPT_10x20 = [
    "..........",
    "..........",
    "..........",
    "##........",
    "###.......",
    "####......",
    "#####.....",
    "######....",
    "#######...",
    "########..",
    "########..",
    "#######...",
    "######....",
    "#####.....",
    "####......",
    "###.......",
    "##........",
    "..........",
    "..........",
    "..........",
]
SHIFT_10x20 = [
    "..........",
    "..........",
    "....##....",
    "...####...",
    "..##..##..",
    ".##....##.",
    "##......##",
    "####..####",
    "...#..#...",
    "...#..#...",
    "...#..#...",
    "...#..#...",
    "...#..#...",
    "...#..#...",
    "...####...",
    "..........",
    "..........",
    "..........",
    "..........",
    "..........",
]
# The face's asterisk is a low flat star that, drawn small on the console, reads as "#".
ASTERISK_10x20 = [
    "..........",
    "..........",
    "..........",
    "....##....",
    "....##....",
    "##..##..##",
    ".##.##.##.",
    "..######..",
    "....##....",
    "..######..",
    ".##.##.##.",
    "##..##..##",
    "....##....",
    "....##....",
    "..........",
    "..........",
    "..........",
    "..........",
    "..........",
    "..........",
]
DESIGNS_7x8 = {0x0420: SHIFT_7x8, 0x047F: PROMPT_7x8}
DESIGNS_10x20 = {0x0420: SHIFT_10x20, 0x047F: PROMPT_10x20, 0x2A: ASTERISK_10x20}


def design(rows):
    return [[1 if c == "#" else 0 for c in row] for row in rows]


def read_bdf(name):
    """Glyphs of a fixed face as {code point: (rows of bits, bbx)} plus (ascent, descent)."""
    text = subprocess.run(["pcf2bdf", os.path.join(MISC, name)], check=True,
                          capture_output=True, text=True).stdout
    glyphs, ascent, descent = {}, 0, 0
    lines = iter(text.splitlines())
    for line in lines:
        if line.startswith("FONT_ASCENT"):
            ascent = int(line.split()[1])
        elif line.startswith("FONT_DESCENT"):
            descent = int(line.split()[1])
        elif line.startswith("STARTCHAR"):
            code, bbx, rows = None, None, []
            for line in lines:
                if line.startswith("ENCODING"):
                    code = int(line.split()[1])
                elif line.startswith("BBX"):
                    bbx = tuple(int(v) for v in line.split()[1:5])
                elif line == "BITMAP":
                    for line in lines:
                        if line == "ENDCHAR":
                            break
                        rows.append(int(line, 16))
                    break
            if code is not None and code >= 0 and bbx is not None:
                w = bbx[0]
                nbits = ((w + 7) // 8) * 8
                bits = [[(r >> (nbits - 1 - x)) & 1 for x in range(w)] for r in rows]
                glyphs[code] = (bits, bbx)
    return glyphs, ascent, descent


def read_unifont():
    glyphs = {}
    with open(UNIFONT) as f:
        for line in f:
            code, hexbits = line.strip().split(":")
            width = len(hexbits) // 4  # 8 or 16 columns, 16 rows
            rows = [int(hexbits[i:i + width // 4], 16) for i in range(0, len(hexbits), width // 4)]
            glyphs[int(code, 16)] = [[(r >> (width - 1 - x)) & 1 for x in range(width)]
                                     for r in rows]
    return glyphs


def place(face, code, cw, ch, xoff=0):
    """The glyph of a fixed face in a cw x ch cell, on the face's baseline; None if absent."""
    glyphs, ascent, _ = face
    if code not in glyphs:
        return None
    bits, (w, h, bx, by) = glyphs[code]
    cell = [[0] * cw for _ in range(ch)]
    top = ascent - (by + h)
    for r in range(h):
        for c in range(w):
            x, y = xoff + bx + c, top + r
            if bits[r][c] and 0 <= x < cw and 0 <= y < ch:
                cell[y][x] = 1
    return cell


def shrink(bits, cw, ch):
    """A Unifont glyph (16 rows) reduced to cw x ch by sampling, for symbols the faces lack."""
    h, w = len(bits), len(bits[0])
    cell = [[0] * cw for _ in range(ch)]
    for y in range(ch):
        for x in range(cw):
            sy0, sy1 = y * h // ch, max(y * h // ch + 1, (y + 1) * h // ch)
            sx0, sx1 = x * w // cw, max(x * w // cw + 1, (x + 1) * w // cw)
            cell[y][x] = int(any(bits[sy][sx] for sy in range(sy0, sy1) for sx in range(sx0, sx1)))
    return cell


def bolden(cell):
    return [[v | (row[x - 1] if x > 0 else 0) for x, v in enumerate(row)] for row in cell]


def widen(cell, cw):
    """Doubles every column (a 10-wide cell to 20)."""
    return [[row[x // 2] for x in range(cw)] for row in cell]


def sextant(k, cw, ch):
    """The 2 by 3 block mosaic for bits k (bit 0 top left ... bit 5 bottom right)."""
    cell = [[0] * cw for _ in range(ch)]
    for b in range(6):
        if k >> b & 1:
            bx, by = b % 2, b // 2
            for y in range(by * ch // 3, (by + 1) * ch // 3):
                for x in range(bx * cw // 2, (bx + 1) * cw // 2):
                    cell[y][x] = 1
    return cell


def teletext_mosaic(code, separated, cw=20, ch=20):
    """The 2 by 3 teletext mosaic of a graphics code: bits 0 and 1 light the top cells, 2 and 3
    the middle, 4 and 6 the bottom (left, right). Separated mosaics leave a gap around each."""
    cell = [[0] * cw for _ in range(ch)]
    rows = [0, ch * 7 // 20, ch * 14 // 20, ch]  # 7, 7 and 6 dots high at 20
    for b, (bx, by) in {0: (0, 0), 1: (1, 0), 2: (0, 1), 3: (1, 1), 4: (0, 2), 6: (1, 2)}.items():
        if not code >> b & 1:
            continue
        x0, x1 = bx * cw // 2, (bx + 1) * cw // 2
        y0, y1 = rows[by], rows[by + 1]
        if separated:
            x0, x1, y0, y1 = x0 + 2, x1 - 2, y0 + 2, y1 - 2
        for y in range(y0, y1):
            for x in range(x0, x1):
                cell[y][x] = 1
    return cell


def mosaic_sheets(char_glyph):
    """Glyphs 544-639 (contiguous) and 800-895 (separated) for graphics codes 32-127: mosaics
    for 32-63 and 96-127, the characters themselves for 64-95."""
    for name, base, separated in (("TeleTextMosaic_0.png", 512, False),
                                  ("TeleTextSeparated_0.png", 768, True)):
        def glyph(code, base=base, separated=separated):
            c = code - base
            if 64 <= c < 96:
                return char_glyph(c)
            return teletext_mosaic(c, separated)
        sheet(os.path.join(OUT, name), 323, 123, 20, 20, 20, 20, base + 32, base + 127, glyph)


def write_png(path, width, height, alpha):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes((255, 255, 255, alpha[y][x]))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def sheet(path, width, height, cw, ch, pitch_x, pitch_y, start, end, glyph_of):
    alpha = [[0] * width for _ in range(height)]
    cpl = width // pitch_x
    for code in range(start, end + 1):
        cell = glyph_of(code)
        if cell is None:
            continue
        i = code - start
        ox, oy = (i % cpl) * pitch_x, (i // cpl) * pitch_y
        for y in range(ch):
            for x in range(cw):
                if cell[y][x] and oy + y < height and ox + x < width:
                    alpha[oy + y][ox + x] = 255
    write_png(path, width, height, alpha)
    print("wrote", path)


def main():
    if not os.path.isdir("assets"):
        sys.exit("run from the repository root")
    os.makedirs(OUT, exist_ok=True)
    f5x8 = read_bdf("5x8.pcf.gz")
    f5x7 = read_bdf("5x7.pcf.gz")
    f10x20 = read_bdf("10x20.pcf.gz")
    uni = read_unifont()

    def text_glyph(face, bold=False):
        def glyph(code):
            if code < 32 or 127 <= code < 160:
                return None
            cell = place(face, code, 7, 8, xoff=1)
            if cell is None and code in uni:
                cell = shrink(uni[code], 7, 8)
            return bolden(cell) if (bold and cell) else cell
        return glyph

    def alt_symbol(code):
        # High codes: their symbol where the copy table names one, else a run of box drawing,
        # block, shape and symbol characters.
        return HIGH_CHARS.get(code, 0x2500 + (code - 1056))

    def small_glyph(uc):
        cell = place(f5x8, uc, 7, 8, xoff=1)
        if cell is None and uc in uni:
            cell = shrink(uni[uc], 7, 8)
        return cell

    def alt_glyph(code):
        if code in DESIGNS_7x8:
            return design(DESIGNS_7x8[code])
        return small_glyph(alt_symbol(code))

    normal = [("Pr21Normal_0.png", text_glyph(f5x8)),
              ("Altair.png", text_glyph(f5x7)),
              ("FancyNormal_0.png", text_glyph(f5x8, bold=True)),
              ("SciFiNormal_0.png", text_glyph(f5x7, bold=True)),
              ("OSD.png", text_glyph(f5x8))]
    for name, glyph in normal:
        sheet(os.path.join(OUT, name), 128, 256, 7, 8, 8, 8, 32, 288, glyph)
    sheet(os.path.join(OUT, "Pr21Alt_0.png"), 128, 256, 7, 8, 8, 8, 1056, 1536, alt_glyph)
    sheet(os.path.join(OUT, "Pr21Box_0.png"), 128, 80, 7, 8, 8, 8, BOX_FIRST, BOX_LAST,
          small_glyph)

    def teletext_glyph(code):
        if code in DESIGNS_10x20:
            return widen(design(DESIGNS_10x20[code]), 20)
        cell = place(f10x20, code, 10, 20)
        if cell is None and code in uni:
            cell = shrink(uni[code], 10, 20)
        return widen(cell, 20) if cell else None

    def teletext_alt_glyph(code):
        # Block mosaics for 1057-1119; the marks and, past the mosaics, the same symbols as
        # the small fonts' alternate characters.
        if code in DESIGNS_10x20:
            return teletext_glyph(code)
        if code - 1056 < 64:
            return sextant(code - 1056, 20, 20)
        if code <= 0x047F:
            return teletext_glyph(alt_symbol(code))
        return None

    sheet(os.path.join(OUT, "TeleText_0.png"), 323, 123, 20, 20, 20, 20, 32, 127, teletext_glyph)
    sheet(os.path.join(OUT, "TeleTextLatin_0.png"), 323, 123, 20, 20, 20, 20, 160, 255,
          teletext_glyph)
    sheet(os.path.join(OUT, "TeleTextBox_0.png"), 323, 203, 20, 20, 20, 20, BOX_FIRST, BOX_LAST,
          teletext_glyph)
    sheet(os.path.join(OUT, "TeleTextAlt_0.png"), 323, 123, 20, 20, 20, 20, 1056, 1536,
          teletext_alt_glyph)
    mosaic_sheets(teletext_glyph)


if __name__ == "__main__":
    main()
