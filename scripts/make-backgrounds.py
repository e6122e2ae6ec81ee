#!/usr/bin/env python3
"""Draws the page background pictures (assets/backgrounds/*.png): a soft diagonal gradient with a few
translucent rounded blobs, so that a theme's hue rotation visibly recolours them.

home_bg_light.png and home_bg_dark.png are behind the home, order, close-session and admin screens (the dark one is
drawn untinted); loader_bg.png is behind the loader, lock, paused and stale-sync screens in every theme (the dark
themes tint it); login_art.png is the picture panel of the login screen, which darkens its lower part for the
texts over it. Run it after changing a recipe and commit the pictures."""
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


def rings(base, shapes):
    """`base` with round plates and cups drawn over it: (cx, cy, r, width, colour, alpha) rings, filled when width
    is 0."""
    def pixel(x, y):
        colour = base(x, y)
        for cx, cy, r, width, tint, alpha in shapes:
            d = math.hypot(x - cx, y - cy)
            edge = abs(d - r) if width else d - r
            reach = width / 2 if width else 0
            if edge < reach + 1.5:
                cover = min(1.0, max(0.0, reach + 1.5 - edge) / 1.5) if width else min(1.0, (r + 1.5 - d) / 1.5)
                colour = mix(colour, tint, alpha * cover)
        return colour
    return pixel


out = Path(__file__).resolve().parent.parent / "assets" / "backgrounds"
out.mkdir(parents=True, exist_ok=True)
home_light = scene((255, 236, 179), (255, 183, 77),
                   [(150, 120, 180, (255, 255, 255), 0.45), (820, 470, 260, (255, 138, 101), 0.35),
                    (700, 90, 120, (255, 245, 157), 0.5)])
png(out / "home_bg_light.png", home_light)
png(out / "home_bg_dark.png", scene((30, 41, 59), (15, 23, 42),
                                   [(180, 140, 200, (51, 65, 85), 0.6), (800, 480, 260, (30, 58, 138), 0.35)]))
# The loader's picture: the splash's warm colours, calmer, with the light pooled in the middle where the card sits.
png(out / "loader_bg.png", scene((255, 243, 196), (255, 193, 94),
                                 [(480, 300, 330, (255, 250, 230), 0.55), (90, 520, 200, (255, 160, 0), 0.3),
                                  (880, 80, 180, (255, 213, 79), 0.45), (860, 560, 150, (255, 138, 101), 0.25)]))
# The login picture: a warm table seen from above, with plates and cups in the program's outline style.
table = scene((255, 213, 79), (230, 120, 30),
              [(300, 200, 260, (255, 243, 196), 0.5), (820, 520, 300, (200, 80, 20), 0.35)])
ink = (62, 42, 16)
png(out / "login_art.png", rings(table, [
    (300, 230, 130, 0, (255, 255, 255), 0.85), (300, 230, 130, 5, ink, 0.8), (300, 230, 92, 3, ink, 0.35),
    (300, 230, 60, 0, (255, 160, 0), 0.75), (300, 230, 60, 4, ink, 0.8),
    (560, 150, 58, 0, (255, 255, 255), 0.85), (560, 150, 58, 5, ink, 0.8), (560, 150, 34, 0, (121, 85, 72), 0.9),
    (560, 150, 34, 3, ink, 0.7), (626, 150, 14, 5, ink, 0.8),
    (700, 380, 110, 0, (255, 255, 255), 0.85), (700, 380, 110, 5, ink, 0.8), (700, 380, 76, 3, ink, 0.35),
    (680, 360, 26, 0, (220, 60, 40), 0.8), (730, 395, 22, 0, (120, 180, 60), 0.8), (690, 410, 18, 0, (255, 200, 40), 0.9),
    (150, 480, 70, 0, (255, 255, 255), 0.8), (150, 480, 70, 5, ink, 0.8), (150, 480, 44, 0, (255, 236, 179), 0.9),
    (860, 130, 40, 0, (255, 255, 255), 0.8), (860, 130, 40, 4, ink, 0.8), (860, 130, 22, 0, (121, 85, 72), 0.9),
]))
