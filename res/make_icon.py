#!/usr/bin/env python3
"""Draws icon 128, the application icon: res/quorvane.png (32 x 32, RGBA), the one compiled
into the program, and res/icons/quorvane-N.png at 48, 64, 128 and 256 pixels for the desktop's
icon theme (hicolor), where a HiDPI screen would otherwise blow up the 32-pixel one.

A radio modem: a grey case with the tool's three lamps (red, yellow, green), a mast and
two pairs of radio waves, on a blue rounded square. The drawing is made of shapes on a
32-unit square and each size samples the shapes themselves (4 x 4 samples a pixel, for
smooth edges), so every size is as sharp as the first. Standard library only. Run it again
after changing the drawing:
    python3 res/make_icon.py
"""
import math
import os
import struct
import zlib

DESIGN = 32  # the units of the drawing; also the size of the icon compiled into the program
SIZES = (32, 48, 64, 128, 256)
SAMPLES = 4


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2
    return inside


def arc(cx, cy, r, half_width, centre_deg, span_deg):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half_width:
            return False
        a = math.degrees(math.atan2(-(y - cy), x - cx))
        diff = (a - centre_deg + 180) % 360 - 180
        return abs(diff) <= span_deg / 2
    return inside


def background(x, y):
    t = y / DESIGN
    top, bottom = (52, 120, 190), (20, 62, 112)
    return tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3))


# Layers from back to front: (shape, colour or colour function, opacity).
LAYERS = [
    (rounded_rect(0.5, 0.5, 31.5, 31.5, 6), background, 1.0),
    (arc(16, 9, 5.5, 0.9, 0, 80), (255, 255, 255), 0.95),
    (arc(16, 9, 5.5, 0.9, 180, 80), (255, 255, 255), 0.95),
    (arc(16, 9, 9.5, 0.9, 0, 70), (255, 255, 255), 0.6),
    (arc(16, 9, 9.5, 0.9, 180, 70), (255, 255, 255), 0.6),
    (segment(16, 9, 16, 20, 1.1), (235, 240, 245), 1.0),
    (disc(16, 8.5, 1.9), (255, 255, 255), 1.0),
    (rounded_rect(4.5, 19.5, 27.5, 28.5, 2), (70, 78, 88), 1.0),
    (rounded_rect(5.5, 20.5, 26.5, 27.5, 1.5), (214, 219, 226), 1.0),
    (disc(10.5, 24, 1.9), (230, 30, 30), 1.0),
    (disc(16, 24, 1.9), (240, 210, 20), 1.0),
    (disc(21.5, 24, 1.9), (30, 200, 60), 1.0),
]


def render(size):
    scale = DESIGN / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type 0 for every scan line
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    r = g = b = a = 0.0
                    for inside, colour, opacity in LAYERS:
                        if not inside(x, y):
                            continue
                        c = colour(x, y) if callable(colour) else colour
                        r = c[0] * opacity + r * (1 - opacity)
                        g = c[1] * opacity + g * (1 - opacity)
                        b = c[2] * opacity + b * (1 - opacity)
                        a = opacity + a * (1 - opacity)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        if size == DESIGN:
            out = os.path.join(here, "quorvane.png")
        else:
            out = os.path.join(here, "icons", "quorvane-%d.png" % size)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
