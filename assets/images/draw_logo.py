#!/usr/bin/env python3
"""Draws the logo: logo_black.png, a black rounded square holding two white speech bubbles (the
two languages of a translation), and logo_white.png, the same with black and white swapped.
Standard library only; 4x4 supersampling for smooth edges.

Usage: draw_logo.py [black|white] [output.png]"""
import struct
import sys
import zlib

SIZE = 200
SAMPLES = 4


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return left <= x <= right and top <= y <= bottom and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def colour_at(x, y):
    """(alpha, white) of one sample: outside, black square, white bubble or black text line."""
    if not rounded_rect(x, y, 0, 0, SIZE, SIZE, 44):
        return 0, 0
    # Back bubble (upper left) with its tail pointing down-left.
    back = rounded_rect(x, y, 30, 34, 124, 102, 18) or triangle(x, y, (44, 96), (64, 96), (36, 122))
    # Front bubble (lower right), cut out of the back one by a black gap.
    front_gap = rounded_rect(x, y, 70, 78, 176, 160, 24)
    front = rounded_rect(x, y, 78, 86, 168, 152, 18) or triangle(x, y, (136, 146), (156, 146), (164, 172))
    if front:
        lines = any(rounded_rect(x, y, 96, top, right, top + 9, 4.5)
                    for top, right in ((104, 150), (124, 134)))
        return 255, 0 if lines else 255
    if back and not front_gap:
        line = rounded_rect(x, y, 46, 56, 100, 65, 4.5)
        return 255, 0 if line else 255
    return 255, 0


def main(variant, path):
    rows = []
    step = 1 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            alpha = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    a, w = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    alpha += a
                    white += w
            n = SAMPLES * SAMPLES
            grey = round(white / alpha * 255) if alpha else 0
            if variant == "white":
                grey = 255 - grey if alpha else 0
            row += bytes([grey, grey, grey, round(alpha / n)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    variant = sys.argv[1] if len(sys.argv) > 1 else "black"
    main(variant, sys.argv[2] if len(sys.argv) > 2 else "logo_%s.png" % variant)
