#!/usr/bin/env python3
"""Draws the program's Windows icon (src/host/resources/zarvo_pos.ico) from the app's logo
(assets/icons/logo.svg: an amber disc with a dark rim and a white Z): 16, 24, 32, 48, 64, 128 and 256 pixels,
32 bits per pixel with an alpha channel. The 256-pixel image is stored as PNG, the others as bitmaps."""
import math
import struct
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256]
VIEW = 48.0  # the logo's view box
CENTRE, RADIUS, RIM = (24.0, 24.0), 23.0, 1.5
Z_PATH = [(15.0, 16.0), (33.0, 16.0), (15.0, 32.0), (33.0, 32.0)]
Z_WIDTH = 3.5
INK = (0x1E, 0x29, 0x3B)
AMBER = (0xFF, 0xB3, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per pixel side


def segment_distance(p, a, b):
    ax, ay = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, (ax * bx + ay * by) / (bx * bx + by * by)))
    return math.hypot(ax - bx * t, ay - by * t)


def sample(x, y):
    """The colour and coverage of one point of the view box: (r, g, b, a) with a in 0..1."""
    d = math.hypot(x - CENTRE[0], y - CENTRE[1])
    if d > RADIUS + RIM / 2:
        return (0.0, 0.0, 0.0, 0.0)
    if d > RADIUS - RIM / 2:
        return (*INK, 1.0)
    z = min(segment_distance((x, y), Z_PATH[i], Z_PATH[i + 1]) for i in range(len(Z_PATH) - 1))
    return (*(WHITE if z <= Z_WIDTH / 2 else AMBER), 1.0)


def render(size):
    """Rows of straight (not premultiplied) RGBA bytes, top row first, averaged over SAMPLES² points."""
    scale = VIEW / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    cr, cg, cb, ca = sample((px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale)
                    r, g, b, a = r + cr * ca, g + cg * ca, b + cb * ca, a + ca
            if a == 0:
                row.extend((0, 0, 0, 0))
            else:
                row.extend((round(r / a), round(g / a), round(b / a), round(255 * a / SAMPLES ** 2)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def bitmap(size, rows):
    """A device-independent bitmap as icons hold it: the header gives twice the height (colour and mask)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(v for i in range(0, len(row), 4) for v in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.extend(bits)
    return header + colour + bytes(mask)


def main():
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(size, rows) if size == 256 else bitmap(size, rows)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out.extend(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset))
        offset += len(data)
    for _, data in images:
        out.extend(data)
    target = Path(__file__).resolve().parent.parent / "src/host/resources/zarvo_pos.ico"
    target.write_bytes(bytes(out))
    print(f"{target}: {', '.join(str(s) for s in SIZES)} px")


if __name__ == "__main__":
    main()
