#!/usr/bin/env python3
"""Draws the program icons fenrik.ico and uplinda.ico (16 to 256 pixels, PNG
entries) into this folder. Run it again after changing a colour or a glyph;
the icons are kept in the tree so that a build needs no drawing tools."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4  # per pixel and axis, for smooth edges

# Each glyph on a 10 by 10 grid of cells: '#' is drawn.
GLYPHS = {
    "fenrik": [
        "..........",
        "..######..",
        "..######..",
        "..##......",
        "..#####...",
        "..#####...",
        "..##......",
        "..##......",
        "..##......",
        "..........",
    ],
    "uplinda": [
        "..........",
        "....##....",
        "...####...",
        "..######..",
        "....##....",
        "....##....",
        "..........",
        "..######..",
        "..######..",
        "..........",
    ],
}
COLOURS = {"fenrik": ((0x1F, 0x4E, 0x9A), (0x3A, 0x7B, 0xD5)),
           "uplinda": ((0x1B, 0x6E, 0x3A), (0x34, 0xA8, 0x5A))}


def pixel(name, x, y):
    """Colour and cover of the point (x, y) in the unit square."""
    radius = 0.18
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
        return (0, 0, 0, 0)
    glyph = GLYPHS[name]
    row, col = int(y * 10), int(x * 10)
    if 0 <= row < 10 and 0 <= col < 10 and glyph[row][col] == "#":
        return (255, 255, 255, 255)
    top, bottom = COLOURS[name]
    return tuple(round(a + (b - a) * y) for a, b in zip(top, bottom)) + (255,)


def png(name, size):
    rows = []
    for py in range(size):
        row = bytearray(b"\0")
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = pixel(name, (px + (sx + 0.5) / SAMPLES) / size,
                                       (py + (sy + 0.5) / SAMPLES) / size)
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
            alpha = acc[3]
            if alpha:
                row += bytes((round(acc[0] / alpha), round(acc[1] / alpha), round(acc[2] / alpha),
                              round(alpha / SAMPLES ** 2)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def ico(name):
    images = [png(name, s) for s in SIZES]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return head + entries + b"".join(images)


for program in GLYPHS:
    with open(os.path.join(HERE, program + ".ico"), "wb") as f:
        f.write(ico(program))
