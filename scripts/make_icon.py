#!/usr/bin/env python3
"""Generate updater/res/zelquor.ico, the application icon of ZelquorUpdater.

The picture (a blue-to-teal rounded square with a white geometric "Z" and a
green downward "update" arrow) is drawn from code so the icon can be rebuilt
without any image editor.  The output is byte-for-byte deterministic.

Rerun from the repository root after changing the design:

    python3 scripts/make_icon.py

The file holds 48x48, 32x32 and 16x16 images, each at 4, 8 and 24 bits per
pixel, stored as classic BMP-in-ICO images (no PNG) so that every Windows
version and every resource compiler accepts them.
"""

import os
import struct
import sys

SIZES = (48, 32, 16)
DEPTHS = (4, 8, 24)
SUPERSAMPLE = 4  # 4x4 samples per pixel; only used where colours can blend

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      os.pardir, "updater", "res", "zelquor.ico")

# --- Design, in normalised coordinates: x right, y down, both in [0, 1]. ---

TILE_MARGIN = 0.03
TILE_RADIUS = 0.20
GRADIENT_FROM = (10, 36, 110)    # deep blue, top left
GRADIENT_TO = (14, 150, 150)     # teal, bottom right
WHITE = (255, 255, 255)
ARROW_FILL = (50, 215, 70)      # saturated enough to map to VGA lime
ARROW_EDGE = (8, 60, 40)         # dark rim keeps the arrow readable on teal
ARROW_EDGE_WIDTH = 0.035

# The "Z": top bar, bottom bar and a diagonal joining them.
Z_LEFT, Z_RIGHT, Z_TOP, Z_BOTTOM = 0.15, 0.60, 0.18, 0.74
Z_BAR = 0.13
Z_SLANT = 0.17  # horizontal width of the diagonal stroke


def _half_planes(points):
    """Edge equations (a, b, c) with a*x + b*y + c <= 0 inside, |(a, b)| = 1.

    Points must be given clockwise in y-down coordinates.
    """
    planes = []
    count = len(points)
    for i in range(count):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % count]
        a, b = y0 - y1, x1 - x0
        norm = (a * a + b * b) ** 0.5
        a, b = -a / norm, -b / norm
        planes.append((a, b, -(a * x0 + b * y0)))
    return planes


def _convex_distance(planes, x, y):
    # Exact inside and along edges; outside corners it is mitred, which is
    # what an outline around sharp geometric strokes should look like anyway.
    return max(a * x + b * y + c for a, b, c in planes)


def _box(x0, y0, x1, y1):
    return _half_planes([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


Z_PARTS = (
    _box(Z_LEFT, Z_TOP, Z_RIGHT, Z_TOP + Z_BAR),
    _box(Z_LEFT, Z_BOTTOM - Z_BAR, Z_RIGHT, Z_BOTTOM),
    _half_planes([(Z_RIGHT - Z_SLANT, Z_TOP + Z_BAR / 2),
                  (Z_RIGHT, Z_TOP + Z_BAR / 2),
                  (Z_LEFT + Z_SLANT, Z_BOTTOM - Z_BAR / 2),
                  (Z_LEFT, Z_BOTTOM - Z_BAR / 2)]),
)

ARROW_PARTS = (
    _box(0.715, 0.44, 0.835, 0.66),                              # shaft
    _half_planes([(0.615, 0.64), (0.935, 0.64), (0.775, 0.86)]),  # head
)


def _union_distance(parts, x, y):
    return min(_convex_distance(p, x, y) for p in parts)


def _tile_distance(x, y):
    """Signed distance to the rounded square (negative inside)."""
    half = 0.5 - TILE_MARGIN
    qx = abs(x - 0.5) - (half - TILE_RADIUS)
    qy = abs(y - 0.5) - (half - TILE_RADIUS)
    outside = (max(qx, 0.0) ** 2 + max(qy, 0.0) ** 2) ** 0.5
    return outside + min(max(qx, qy), 0.0) - TILE_RADIUS


def _mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def shade(x, y):
    """Colour at a point, or None where the icon is transparent."""
    if _tile_distance(x, y) > 0.0:
        return None
    if _union_distance(ARROW_PARTS, x, y) <= 0.0:
        return ARROW_FILL
    if _union_distance(ARROW_PARTS, x, y) <= ARROW_EDGE_WIDTH:
        return ARROW_EDGE
    if _union_distance(Z_PARTS, x, y) <= 0.0:
        return WHITE
    t = min(max((x + y) / 2.0, 0.0), 1.0)
    return _mix(GRADIENT_FROM, GRADIENT_TO, t)


def render(size, samples):
    """Return rows (top first) of (rgb, opaque) pixels.

    A pixel is opaque when most of its samples fall inside the tile; its
    colour averages only those samples so edges do not fade towards black.
    """
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            inside = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = shade((px + (sx + 0.5) / samples) / size,
                                   (py + (sy + 0.5) / samples) / size)
                    if colour is not None:
                        inside += 1
                        for i in range(3):
                            total[i] += colour[i]
            if inside * 2 >= samples * samples:
                rgb = tuple(int(round(v / inside)) for v in total)
                row.append((rgb, True))
            else:
                row.append(((0, 0, 0), False))
        rows.append(row)
    return rows


# --- Palettes. ---

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def _palette256():
    cube = [(r * 51, g * 51, b * 51)
            for r in range(6) for g in range(6) for b in range(6)]
    # 40 extra grays between the cube's six, for smoother neutral edges.
    grays = [(v, v, v) for v in (i * 255 // 41 for i in range(1, 41))]
    return cube + grays


PALETTE256 = _palette256()


def nearest(palette, rgb, cache):
    index = cache.get(rgb)
    if index is None:
        # Lowest index wins ties, keeping the output stable.
        index = min(range(len(palette)),
                    key=lambda i: sum((p - c) ** 2
                                      for p, c in zip(palette[i], rgb)))
        cache[rgb] = index
    return index


# --- ICO encoding. ---

def _pad4(data):
    return data + b"\0" * (-len(data) % 4)


def _pack_bits(values, bits):
    """Pack small integers MSB-first into bytes (for 1, 4 and 8 bpp rows)."""
    out = bytearray()
    acc = 0
    filled = 0
    for v in values:
        acc = (acc << bits) | v
        filled += bits
        if filled == 8:
            out.append(acc)
            acc = filled = 0
    if filled:
        out.append(acc << (8 - filled))
    return bytes(out)


def encode_image(pixels, size, depth):
    """BITMAPINFOHEADER + palette + XOR bitmap + AND mask, rows bottom-up."""
    if depth == 24:
        palette = []
    else:
        palette = VGA16 if depth == 4 else PALETTE256
    cache = {}
    xor_rows = []
    and_rows = []
    for row in reversed(pixels):
        if depth == 24:
            data = b"".join(bytes((b, g, r)) for (r, g, b), _ in row)
        else:
            data = _pack_bits([nearest(palette, rgb, cache) if opaque else 0
                               for rgb, opaque in row], depth)
        xor_rows.append(_pad4(data))
        and_rows.append(_pad4(_pack_bits(
            [0 if opaque else 1 for _, opaque in row], 1)))
    bitmaps = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0,
                         len(bitmaps), 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colours + bitmaps


def build_icon():
    images = []
    for size in SIZES:
        smooth = render(size, SUPERSAMPLE)
        # 16 colours cannot express blended edges; crisp point samples
        # quantise more cleanly than averaged ones.
        crisp = render(size, 1)
        for depth in DEPTHS:
            pixels = crisp if depth == 4 else smooth
            images.append((size, depth, encode_image(pixels, size, depth)))

    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, depth, data in images:
        colour_count = 16 if depth == 4 else 0  # 0 means 256 or more
        directory += struct.pack("<BBBBHHII", size, size, colour_count, 0,
                                 1, depth, len(data), offset)
        offset += len(data)
    return directory + b"".join(data for _, _, data in images)


def main():
    icon = build_icon()
    path = os.path.normpath(OUTPUT)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(icon)
    print("wrote %s (%d bytes)" % (path, len(icon)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
