#!/usr/bin/env python3
"""Draws the icon's small sizes (16, 24 and 32 px) by hand, one set of shapes per size.

The large icon scaled down turns its rays and ripples into a blur and its sun into a dot; these
keep what reads at a glance: the sun on the horizon, bright against the sky, and one ripple on
the water, each edge on the pixel grid. Writes packaging/icons/org.sunmere.headline-SIZE.png.
  tools/draw_small_icons.py
"""
import math
import pathlib
import struct
import zlib

SKY_TOP, SKY_BOTTOM = (0x27, 0x40, 0x6B), (0xE9, 0x8A, 0x4F)
WATER_TOP, WATER_BOTTOM = (0x2F, 0x6D, 0x8F), (0x17, 0x3A, 0x52)
SUN = (0xFF, 0xD1, 0x66)
SAMPLES = 8  # per pixel side, for the curved edges only

# Per size: the tile's corner radius, the horizon's row, the sun's radius, the ripples as
# (row, half width, thickness), and the rays as (angle in degrees, inner, outer, width).
SIZES = {
    16: dict(corner=3, horizon=10, sun=5, ripples=[(12, 3, 1)], rays=[]),
    24: dict(corner=4.5, horizon=14, sun=7, ripples=[(17, 5, 1), (20, 2, 1)], rays=[(90, 9, 11, 1.5)]),
    32: dict(corner=6, horizon=19, sun=9, ripples=[(22, 6, 2), (26, 3, 2)],
             rays=[(90, 12, 15, 2), (40, 12, 15, 2), (140, 12, 15, 2)]),
}


def mix(a, b, share):
    return tuple(round(x + (y - x) * share) for x, y in zip(a, b))


def inside_tile(x, y, size, corner):
    cx = min(max(x, corner), size - corner)
    cy = min(max(y, corner), size - corner)
    return (x - cx) ** 2 + (y - cy) ** 2 <= corner ** 2


def colour_at(x, y, size, shape):
    """The colour at a point, or None outside the tile."""
    if not inside_tile(x, y, size, shape["corner"]):
        return None
    horizon = shape["horizon"]
    if y >= horizon:
        colour = mix(WATER_TOP, WATER_BOTTOM, (y - horizon) / (size - horizon))
        for row, half, thickness in shape["ripples"]:
            if row <= y < row + thickness and abs(x - size / 2) <= half:
                colour = SUN
        return colour
    colour = mix(SKY_TOP, SKY_BOTTOM, y / horizon)
    centre = (size / 2, horizon)
    if math.dist((x, y), centre) <= shape["sun"]:
        return SUN
    for angle, inner, outer, width in shape["rays"]:
        direction = (math.cos(math.radians(angle)), -math.sin(math.radians(angle)))
        along = (x - centre[0]) * direction[0] + (y - centre[1]) * direction[1]
        across = abs((x - centre[0]) * direction[1] - (y - centre[1]) * direction[0])
        if inner <= along <= outer and across <= width / 2:
            return SUN
    return colour


def draw(size, shape):
    rows = []
    for py in range(size):
        row = bytearray([0])  # no filter
        for px in range(size):
            total, covered = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, size, shape)
                    if colour:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            if covered:
                row += bytes(round(t / covered) for t in total) + bytes([round(255 * covered / SAMPLES ** 2)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    icons = pathlib.Path(__file__).resolve().parent.parent / "packaging" / "icons"
    for size, shape in SIZES.items():
        (icons / f"org.sunmere.headline-{size}.png").write_bytes(draw(size, shape))


if __name__ == "__main__":
    main()
