#!/usr/bin/env python3
"""Draws the browser's pictures (append drag button 996, home button 998 and
999, mark pointer 479, the two author pictures 200 and 201 of the product
information box) as small PNG files into resources/.  Run it again
after changing a drawing; the PNG files are kept in the repository."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "resources")


class Picture:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [[fill for _ in range(width)] for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):  # inclusive, y from the top
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y0, colour)
            self.set(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.set(x0, y, colour)
            self.set(x1, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.pixels)
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(png)


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
DARK = (64, 64, 64, 255)
GREY = (192, 192, 192, 255)
LIGHT = (232, 232, 232, 255)
SHADOW = (128, 128, 128, 255)
BLUE = (0, 0, 160, 255)
RED = (176, 24, 24, 255)
YELLOW = (255, 230, 80, 200)


def drag_button():
    # A sheet of an append with its folded corner and a blue header line.
    p = Picture(18, 18)
    p.rect(3, 1, 14, 16, WHITE)
    p.frame(3, 1, 14, 16, DARK)
    p.rect(11, 1, 14, 4, (0, 0, 0, 0))
    p.line(11, 1, 14, 4, DARK)
    p.line(11, 1, 11, 4, DARK)
    p.line(11, 4, 14, 4, DARK)
    p.rect(5, 6, 12, 7, BLUE)
    for y in (9, 11, 13):
        p.line(5, y, 12, y, SHADOW)
    p.save("drag996.png")


def home_button(pressed):
    # A raised (or pressed) square with a small house.
    p = Picture(16, 16, GREY)
    top, bottom = (SHADOW, WHITE) if pressed else (WHITE, SHADOW)
    p.line(0, 0, 15, 0, top)
    p.line(0, 0, 0, 15, top)
    p.line(0, 15, 15, 15, bottom)
    p.line(15, 0, 15, 15, bottom)
    d = 1 if pressed else 0
    for i in range(5):
        p.line(7 - i + d, 3 + i + d, 8 + i + d, 3 + i + d, RED)
    p.rect(4 + d, 8 + d, 11 + d, 12 + d, WHITE)
    p.frame(4 + d, 8 + d, 11 + d, 12 + d, DARK)
    p.rect(7 + d, 10 + d, 8 + d, 12 + d, DARK)
    p.save("home999.png" if pressed else "home998.png")


def mark_pointer():
    # A text beam with a highlighter stroke beside it: text is being marked.
    p = Picture(32, 32)
    for y in range(4, 28):
        p.set(3, y, BLACK)
        p.set(4, y, WHITE)
    for x in range(0, 8):
        p.set(x, 3, BLACK)
        p.set(x, 28, BLACK)
    p.rect(8, 10, 20, 18, YELLOW)
    p.frame(8, 10, 20, 18, DARK)
    p.save("mark479.png")


def author(waving):
    # A reader at a terminal; in the second picture the reader waves.
    skin = (236, 196, 160, 255)
    p = Picture(32, 50, (214, 228, 244, 255))
    p.rect(0, 40, 31, 49, (150, 110, 70, 255))           # desk
    p.rect(17, 26, 30, 39, DARK)                          # terminal
    p.rect(19, 28, 28, 36, (40, 120, 60, 255))            # its screen
    for y in (30, 32, 34):
        p.line(20, y, 26, y, (160, 240, 170, 255))        # lines of a forum
    p.rect(6, 8, 12, 15, skin)                            # head
    p.frame(6, 8, 12, 15, DARK)
    p.rect(6, 6, 12, 8, (90, 60, 30, 255))                # hair
    p.set(8, 11, BLACK)
    p.set(11, 11, BLACK)
    p.line(8, 13, 10, 13, RED)
    p.rect(5, 16, 13, 30, BLUE)                           # body
    p.rect(5, 31, 13, 39, DARK)                           # chair
    if waving:
        p.line(13, 18, 18, 10, BLUE)                      # raised arm
        p.rect(17, 7, 19, 9, skin)
    else:
        p.line(13, 20, 18, 38, BLUE)                      # hands on the keys
        p.rect(17, 38, 19, 39, skin)
    p.save("author201.png" if waving else "author200.png")


drag_button()
home_button(False)
home_button(True)
mark_pointer()
author(False)
author(True)
