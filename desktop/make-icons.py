#!/usr/bin/env python3
"""Draws the menu icons of the suite's windowed programs into icons/: a
forum page for Talvorn, the page with an arrow up for TVUPLD (appends go to
the host) and with an arrow down for TVDNLOAD (fora come from the host), at
the sizes of the hicolor theme the desktop menus use.  Run it again after
changing a drawing; the PNG files are kept in the repository."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
SIZES = (16, 32, 48, 128)
SAMPLES = 4  # each pixel is the mean of SAMPLES x SAMPLES points

PAPER = (250, 250, 244, 255)
EDGE = (70, 70, 80, 255)
FOLD = (210, 210, 200, 255)
HEADER = (0, 0, 160, 255)
TEXT = (120, 120, 130, 255)
UP = (30, 140, 60, 255)
DOWN = (20, 90, 200, 255)


def inside_polygon(x, y, points):
    crossings = False
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            crossings = not crossings
    return crossings


def page_shapes():
    """The forum page on a unit square, y down: (colour, polygon) from back to front."""
    sheet = [(0.16, 0.06), (0.66, 0.06), (0.86, 0.26), (0.86, 0.94), (0.16, 0.94)]
    inner = [(0.19, 0.09), (0.645, 0.09), (0.83, 0.275), (0.83, 0.91), (0.19, 0.91)]
    fold = [(0.645, 0.09), (0.645, 0.275), (0.83, 0.275)]
    shapes = [(EDGE, sheet), (PAPER, inner), (FOLD, fold)]
    shapes.append((HEADER, [(0.25, 0.16), (0.58, 0.16), (0.58, 0.24), (0.25, 0.24)]))
    for top in (0.36, 0.48, 0.60, 0.72, 0.84):
        right = 0.76 if top != 0.60 else 0.62
        shapes.append((TEXT, [(0.25, top), (right, top), (right, top + 0.045), (0.25, top + 0.045)]))
    return shapes


def arrow(colour, pointing_up):
    shaft = [(0.58, 0.62), (0.74, 0.62), (0.74, 0.98), (0.58, 0.98)]
    head = [(0.46, 0.66), (0.86, 0.66), (0.66, 0.42)]
    if not pointing_up:
        shaft = [(x, 1.40 - y) for x, y in shaft]
        head = [(x, 1.40 - y) for x, y in head]
    outline = 0.035
    def grown(points):
        cx = sum(x for x, _ in points) / len(points)
        cy = sum(y for _, y in points) / len(points)
        return [(x + (outline if x > cx else -outline), y + (outline if y > cy else -outline))
                for x, y in points]
    return [(PAPER, grown(shaft)), (PAPER, grown(head)), (colour, shaft), (colour, head)]


def draw(shapes, size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = (0, 0, 0, 0)
                    for fill, polygon in shapes:
                        if inside_polygon(x, y, polygon):
                            colour = fill
                    for i in range(4):
                        total[i] += colour[i] if i == 3 else colour[i] * colour[3]
            alpha = total[3] / SAMPLES ** 2
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3]) for i in range(3)) + (round(alpha),))
        rows.append(row)
    return rows


def save(rows, path):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def main():
    icons = {
        "talvorn": page_shapes(),
        "tvupld": page_shapes() + arrow(UP, True),
        "tvdnload": page_shapes() + arrow(DOWN, False),
    }
    for name, shapes in icons.items():
        for size in SIZES:
            save(draw(shapes, size), os.path.join(HERE, f"{size}x{size}", f"{name}.png"))


if __name__ == "__main__":
    main()
