#!/usr/bin/env python3
"""Generate updater/res/banner.bmp, the banner across the top of the restart prompt.

A 500 x 70 picture at 24 bits per pixel, drawn from code so that it can be
rebuilt without an image editor; the output is byte-for-byte deterministic.
White on the left, where the prompt's title lies on its own white box; on the
right a wedge in the program icon's blue-to-teal gradient with lighter
ribbons and the icon's tile. The prompt draws its rule just under it.

Rerun from the repository root after changing the design:

    python3 scripts/make_banner.py
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icon  # noqa: E402  (the icon's picture, reused for the tile)

WIDTH, HEIGHT = 500, 70
SUPERSAMPLE = 4

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      os.pardir, "updater", "res", "banner.bmp")

WHITE = (255, 255, 255)
BLUE = make_icon.GRADIENT_FROM
TEAL = make_icon.GRADIENT_TO

# The wedge's slanted left edge: x = WEDGE_X + WEDGE_SLANT * (HEIGHT - y).
WEDGE_X = 352.0
WEDGE_SLANT = 0.45
# Lighter ribbons across the wedge, parallel to its edge: (start, width) in
# the sheared coordinate x - WEDGE_SLANT * (HEIGHT - y), and how light.
RIBBONS = ((368.0, 10.0, 0.22), (384.0, 4.0, 0.14), (470.0, 16.0, 0.10))
# The icon's tile on the wedge: left, top and size in pixels.
TILE = (400.0, 11.0, 48.0)


def _mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def shade(x, y):
    """Colour at a point of the banner (pixel coordinates, y down)."""
    sheared = x - WEDGE_SLANT * (HEIGHT - y)
    if sheared < WEDGE_X:
        return WHITE
    tile_x, tile_y, tile_size = TILE
    u, v = (x - tile_x) / tile_size, (y - tile_y) / tile_size
    if 0.0 <= u <= 1.0 and 0.0 <= v <= 1.0:
        colour = make_icon.shade(u, v)
        if colour is not None:
            return colour
    t = (sheared - WEDGE_X) / (WIDTH - WEDGE_X)
    colour = _mix(BLUE, TEAL, min(max(t, 0.0), 1.0))
    for start, width, lightness in RIBBONS:
        if start <= sheared < start + width:
            colour = _mix(colour, WHITE, lightness)
    return colour


def render():
    """Rows of (r, g, b), top first; each pixel averages its samples."""
    rows = []
    for py in range(HEIGHT):
        row = []
        for px in range(WIDTH):
            total = [0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    colour = shade(px + (sx + 0.5) / SUPERSAMPLE,
                                   py + (sy + 0.5) / SUPERSAMPLE)
                    for i in range(3):
                        total[i] += colour[i]
            count = SUPERSAMPLE * SUPERSAMPLE
            row.append(tuple(int(round(v / count)) for v in total))
        rows.append(row)
    return rows


def encode_bmp(rows):
    """A BMP file: file header, BITMAPINFOHEADER, rows bottom-up in BGR."""
    data = bytearray()
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        data += line + b"\0" * (-len(line) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0,
                       len(data), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + bytes(data)


def main():
    bitmap = encode_bmp(render())
    path = os.path.normpath(OUTPUT)
    with open(path, "wb") as f:
        f.write(bitmap)
    print("wrote %s (%d bytes)" % (path, len(bitmap)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
