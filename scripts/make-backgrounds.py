#!/usr/bin/env python3
"""Draws the page background pictures (assets/backgrounds/*.png): a soft diagonal gradient with a few
translucent rounded blobs, so that a theme's hue rotation visibly recolours them."""
import math
import struct
import zlib
from pathlib import Path

WIDTH, HEIGHT = 960, 600


def png(path, pixel):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)
        for x in range(WIDTH):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                     + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def scene(top, bottom, blobs):
    def pixel(x, y):
        t = (x / WIDTH * 0.35 + y / HEIGHT * 0.65)
        colour = mix(top, bottom, t)
        for cx, cy, r, tint, alpha in blobs:
            d = math.hypot(x - cx, y - cy)
            if d < r:
                colour = mix(colour, tint, alpha * (1 - (d / r) ** 4))
        return colour
    return pixel


out = Path(__file__).resolve().parent.parent / "assets" / "backgrounds"
out.mkdir(parents=True, exist_ok=True)
png(out / "home_bg.png", scene((255, 236, 179), (255, 183, 77),
                              [(150, 120, 180, (255, 255, 255), 0.45), (820, 470, 260, (255, 138, 101), 0.35),
                               (700, 90, 120, (255, 245, 157), 0.5)]))
png(out / "home_bg_dark.png", scene((30, 41, 59), (15, 23, 42),
                                   [(180, 140, 200, (51, 65, 85), 0.6), (800, 480, 260, (30, 58, 138), 0.35)]))
