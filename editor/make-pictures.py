#!/usr/bin/env python3
"""Draws the editor's icon 312 (a sheet of an append with a pencil across it)
as a PNG file into resources/.  Run it again after changing the drawing; the
PNG file is kept in the repository."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "resources")
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
DARK = (64, 64, 64, 255)
SHADOW = (128, 128, 128, 255)
BLUE = (0, 0, 160, 255)
YELLOW = (240, 200, 40, 255)
PINK = (230, 120, 140, 255)


def save(pixels, name):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    height, width = len(pixels), len(pixels[0])
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def editor_icon():
    size = 32
    p = [[CLEAR for _ in range(size)] for _ in range(size)]

    def put(x, y, colour):
        if 0 <= x < size and 0 <= y < size:
            p[y][x] = colour
    # The sheet, its header line and text lines.
    for y in range(2, 30):
        for x in range(5, 25):
            put(x, y, DARK if x in (5, 24) or y in (2, 29) else WHITE)
    for x in range(8, 22):
        put(x, 6, BLUE)
        put(x, 7, BLUE)
    for y in (11, 14, 17, 20):
        for x in range(8, 22):
            put(x, y, SHADOW)
    # The pencil, from the lower left up to the right.
    for i in range(16):
        x, y = 12 + i, 27 - i
        for w in range(-1, 2):
            put(x + w, y, YELLOW)
        put(x - 2, y, DARK)
        put(x + 2, y, DARK)
    for w in range(-1, 2):
        put(28 + w, 11, PINK)
        put(29 + w, 10, PINK)
    put(10, 29, DARK)
    put(11, 28, DARK)
    save(p, "edit312.png")


editor_icon()
