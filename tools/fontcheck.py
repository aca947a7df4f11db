#!/usr/bin/env python3
"""Validate the console's palette and font sources and draw a preview PNG.

    fontcheck.py [--assets DIR] [--scale N] [PREVIEW.png]

Checks assets/palette.txt, assets/font/console_font.txt and
assets/font/framework_font.txt (formats in assets/README.md). Every problem is
printed as "file:line: message"; the exit status is 1 when any was found.
With a PNG path, a preview of both fonts, sample text and the palette is
written there, enlarged N times (default 4). Standard library only.
"""

import argparse
import os
import struct
import sys
import zlib

GLYPH_ROWS = 5
PALETTE_INDICES = list(range(0, 17)) + list(range(128, 144))

# Rows of the framework font that other code and tests rely on, as bit rows
# with 0x10 the leftmost column.
FRAMEWORK_FIXED_ROWS = {
    ord("0"): (0x1F, 0x11, 0x11, 0x11, 0x1F),
    ord("1"): (0x04, 0x0C, 0x04, 0x04, 0x1F),
    ord("2"): (0x1F, 0x01, 0x1F, 0x10, 0x1F),
    ord("3"): (0x1F, 0x01, 0x07, 0x01, 0x1F),
    ord("4"): (0x11, 0x11, 0x1F, 0x01, 0x01),
    ord("5"): (0x1F, 0x10, 0x1F, 0x01, 0x1F),
    ord("6"): (0x10, 0x10, 0x1F, 0x11, 0x1F),
    ord("7"): (0x1F, 0x01, 0x01, 0x01, 0x01),
    ord("8"): (0x1F, 0x11, 0x1F, 0x11, 0x1F),
    ord("9"): (0x1F, 0x11, 0x1F, 0x01, 0x01),
    ord("."): (0x00, 0x00, 0x00, 0x00, 0x04),
    ord("f"): (0x1F, 0x10, 0x1E, 0x10, 0x10),
    ord("p"): (0x1E, 0x11, 0x1E, 0x10, 0x10),
    ord("s"): (0x0F, 0x10, 0x0E, 0x01, 0x1E),
    ord("A"): (0x1F, 0x11, 0x1F, 0x11, 0x11),
    ord("a"): (0x1F, 0x11, 0x1F, 0x11, 0x11),
    127: (0x00, 0x00, 0x00, 0x00, 0x1F),
}


class Problems:
    def __init__(self):
        self.items = []

    def add(self, path, line, message):
        where = "%s:%d" % (path, line) if line else path
        self.items.append("%s: %s" % (where, message))


def read_lines(path, problems):
    try:
        with open(path, "r", encoding="ascii") as f:
            return f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        problems.add(path, 0, "cannot read: %s" % e)
        return None


def fresh_key(key, allowed, seen, what, path, line, problems):
    """True when key is allowed and not yet in seen; reports why not."""
    if key not in allowed:
        problems.add(path, line, "%s %d is out of range" % (what, key))
        return False
    if key in seen:
        problems.add(path, line, "%s %d given twice" % (what, key))
        return False
    return True


def parse_palette(path, problems):
    """Returns {index: (r, g, b)}."""
    lines = read_lines(path, problems)
    if lines is None:
        return {}
    colours = {}
    for n, raw in enumerate(lines, 1):
        text = raw.split("#", 1)[0].strip()
        if not text:
            continue
        fields = text.split(None, 2)
        if len(fields) < 3:
            problems.add(path, n, "expected 'index RRGGBB name'")
            continue
        index_text, hex_text = fields[0], fields[1]
        if not index_text.isdigit():
            problems.add(path, n, "bad index %r" % index_text)
            continue
        if len(hex_text) != 6 or any(c not in "0123456789abcdefABCDEF" for c in hex_text):
            problems.add(path, n, "bad colour %r (want RRGGBB)" % hex_text)
            continue
        index = int(index_text)
        if not fresh_key(index, PALETTE_INDICES, colours, "index", path, n, problems):
            continue
        value = int(hex_text, 16)
        colours[index] = ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)
    missing = [i for i in PALETTE_INDICES if i not in colours]
    if missing:
        problems.add(path, 0, "missing indices: %s" % ", ".join(map(str, missing)))
    if 0 in colours and 16 in colours and colours[0] != colours[16]:
        problems.add(path, 0, "entry 16 must repeat entry 0")
    return colours


def parse_font(path, codes, width_of, problems):
    """Returns {code: [row strings]}; rows use '#' for ink and '.' for paper."""
    lines = read_lines(path, problems)
    if lines is None:
        return {}
    glyphs = {}
    current = None  # (code, header line number)
    skipping = False  # rows of a rejected header are not reported again

    def close(glyph):
        code, line = glyph
        rows = glyphs[code]
        if len(rows) != GLYPH_ROWS:
            problems.add(path, line, "glyph %d has %d rows, want %d" % (code, len(rows), GLYPH_ROWS))

    for n, raw in enumerate(lines, 1):
        text = raw.split(";", 1)[0].strip()
        if not text:
            continue
        if text.startswith("glyph"):
            if current is not None:
                close(current)
                current = None
            skipping = True
            fields = text.split()
            if len(fields) != 2 or not fields[1].isdigit():
                problems.add(path, n, "expected 'glyph <code>'")
                continue
            code = int(fields[1])
            if not fresh_key(code, codes, glyphs, "glyph", path, n, problems):
                continue
            glyphs[code] = []
            current = (code, n)
            continue
        if current is None:
            if not skipping:
                problems.add(path, n, "row outside a glyph")
            continue
        code = current[0]
        if any(c not in "#." for c in text):
            problems.add(path, n, "row may hold only '#' and '.'")
        elif len(text) != width_of(code):
            problems.add(path, n, "glyph %d row is %d wide, want %d" % (code, len(text), width_of(code)))
        elif len(glyphs[code]) >= GLYPH_ROWS:
            problems.add(path, n, "glyph %d has more than %d rows" % (code, GLYPH_ROWS))
        else:
            glyphs[code].append(text)
    if current is not None:
        close(current)
    missing = [c for c in codes if c not in glyphs]
    if missing:
        problems.add(path, 0, "missing glyphs: %s" % ", ".join(map(str, missing)))
    return glyphs


def bit_rows(rows):
    return tuple(int(r.replace("#", "1").replace(".", "0"), 2) for r in rows)


def check_framework_font(path, glyphs, problems):
    for code, want in sorted(FRAMEWORK_FIXED_ROWS.items()):
        if code in glyphs and len(glyphs[code]) == GLYPH_ROWS and bit_rows(glyphs[code]) != want:
            problems.add(path, 0, "glyph %d must be rows %s" % (code, " ".join("%02x" % b for b in want)))
    for upper in range(ord("A"), ord("Z") + 1):
        lower = upper + 32
        if upper in glyphs and lower in glyphs and glyphs[upper] != glyphs[lower]:
            problems.add(path, 0, "glyph %d must repeat glyph %d" % (lower, upper))


def check_ink(path, glyphs, blank, inked, problems):
    """Text drawing draws every byte's glyph, line feeds included."""
    for code in blank:
        if code in glyphs and any("#" in row for row in glyphs[code]):
            problems.add(path, 0, "glyph %d must be blank" % code)
    for code in inked:
        if code in glyphs and len(glyphs[code]) == GLYPH_ROWS and not any("#" in row for row in glyphs[code]):
            problems.add(path, 0, "glyph %d has no ink" % code)


def console_width(code):
    return 3 if code < 128 else 7


# ---- preview -------------------------------------------------------------


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.pixels = [list(colour) * w for _ in range(h)]

    def put(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.pixels[y][3 * x : 3 * x + 3] = colour

    def fill(self, x0, y0, w, h, colour):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, colour)

    def glyph(self, rows, x, y, colour):
        for dy, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c == "#":
                    self.put(x + dx, y + dy, colour)

    def text(self, glyphs, s, x, y, colour, gap=1):
        """Draws bytes the way the console does: advance width + gap, line 6."""
        x0 = x
        for ch in s:
            code = ord(ch) if isinstance(ch, str) else ch
            if code == 10:
                x, y = x0, y + GLYPH_ROWS + 1
                continue
            rows = glyphs.get(code)
            if rows:
                self.glyph(rows, x, y, colour)
                x += len(rows[0]) + gap

    def png(self, path, scale):
        raw = bytearray()
        for row in self.pixels:
            line = bytearray()
            for x in range(self.w):
                line += bytes(row[3 * x : 3 * x + 3]) * scale
            for _ in range(scale):
                raw.append(0)
                raw += line

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w * scale, self.h * scale, 8, 2, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


SAMPLES = [
    "the quick brown fox jumps over",
    "the lazy dog. 0123456789 =+-*/%",
    "The Quick Brown Fox Jumps Over",
    "THE LAZY DOG! AbCdEfGhIjKlMnOpQ",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
    "function _update()",
    " if btn(0) then x-=1 end",
    " print(\"score: \"..s,2,2,7)",
    "end -- 1.5e3 ~= 0x7fff.ffff",
]


def preview(path, scale, palette, console, framework):
    paper = (24, 22, 30)
    ink = (236, 232, 222)
    dim = (90, 88, 104)
    canvas = Canvas(300, 236, paper)
    digits = {ord(c): console.get(ord(c)) for c in "0123456789abcdef"}

    # Console glyph table: 16 x 16 cells of 10 x 8, row and column numbers in hex.
    tx, ty = 14, 10
    for i in range(16):
        canvas.text(digits, "%x" % i, tx + 10 * i + 3, ty - 8, dim)
        canvas.text(digits, "%x" % i, tx - 8, ty + 8 * i, dim)
    for code in range(256):
        cx, cy = tx + 10 * (code % 16), ty + 8 * (code // 16)
        canvas.fill(cx - 1, cy - 1, 9, 7, (36, 34, 46))
        if code in console:
            canvas.glyph(console[code], cx, cy, ink)

    # Framework font: 16 x 6 cells of 7 x 7 starting at code 32.
    fx, fy = 184, 10
    for code in range(32, 128):
        cx, cy = fx + 7 * ((code - 32) % 16), fy + 7 * ((code - 32) // 16)
        if code in framework:
            canvas.glyph(framework[code], cx, cy, ink)
    canvas.text(framework, "SCORE 120 fps 60.0", fx, fy + 48, (190, 190, 190))

    # Palette: main 16 on top, the alternates below, colour 0 framed.
    px, py = 184, 72
    for k, index in enumerate(list(range(16)) + list(range(128, 144))):
        if index in palette:
            canvas.fill(px + 7 * (k % 16), py + 8 * (k // 16), 6, 7, palette[index])

    # Sample text on a 128 x 128 console screen, drawn in palette colours.
    sx, sy = 14, 142
    black = palette.get(0, (0, 0, 0))
    canvas.fill(sx, sy, 128, 88, black)
    white = palette.get(7, ink)
    y = sy + 1
    for s in SAMPLES:
        canvas.text(console, s, sx + 1, y, white)
        y += 6
    y += 1
    buttons = bytes([139, 32, 145, 32, 148, 32, 131, 32, 142, 32, 151])
    canvas.text(console, buttons, sx + 1, y, palette.get(12, ink))
    canvas.text(console, bytes(range(128, 140)), sx + 1, y + 8, palette.get(8, ink))
    canvas.text(console, bytes(range(140, 154)), sx + 1, y + 16, palette.get(10, ink))
    # Every main colour as a line of text, to judge legibility on black.
    for i in range(1, 16):
        canvas.text(console, "%d" % i, 150 + 14 * ((i - 1) % 8) - 3, 150 + 8 * ((i - 1) // 8), palette.get(i, ink))
    for i in range(16):
        canvas.fill(150 + 9 * (i % 16 // 2) - 3 + (i % 2) * 4, 170, 4, 4, palette.get(i, ink))
    canvas.text(console, b"lives " + bytes([135]) + b"3 " + bytes([146]) + b" 120", 147, 180, palette.get(14, ink))
    canvas.text(console, "hi there", 147, 188, palette.get(11, ink))
    canvas.text(console, "HI THERE", 147, 196, palette.get(9, ink))
    canvas.png(path, scale)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Check the palette and fonts; optionally write a preview PNG.")
    parser.add_argument("--assets", default=os.path.join(here, "..", "assets"), help="the assets folder")
    parser.add_argument("--scale", type=int, default=4, help="preview enlargement (1-16)")
    parser.add_argument("png", nargs="?", help="where to write the preview")
    args = parser.parse_args(argv)
    if not 1 <= args.scale <= 16:
        parser.error("--scale must be 1-16")

    problems = Problems()
    palette_path = os.path.join(args.assets, "palette.txt")
    console_path = os.path.join(args.assets, "font", "console_font.txt")
    framework_path = os.path.join(args.assets, "font", "framework_font.txt")
    palette = parse_palette(palette_path, problems)
    console = parse_font(console_path, range(256), console_width, problems)
    framework = parse_font(framework_path, range(32, 128), lambda code: 5, problems)
    check_framework_font(framework_path, framework, problems)
    printable = list(range(33, 127)) + list(range(128, 154))
    check_ink(console_path, console, (9, 10, 13, 32), printable, problems)
    check_ink(framework_path, framework, (32,), range(33, 128), problems)

    for item in problems.items:
        print(item, file=sys.stderr)
    if args.png:
        try:
            preview(args.png, args.scale, palette, console, framework)
        except OSError as e:
            print("%s: cannot write preview: %s" % (args.png, e), file=sys.stderr)
            return 1
    if problems.items:
        return 1
    print("ok: %d colours, %d console glyphs, %d framework glyphs" % (len(palette), len(console), len(framework)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
