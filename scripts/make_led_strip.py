#!/usr/bin/env python3
"""Draws the LED image strip (bitmap 130) and writes it as res/led_strip.bmp.

The strip is 48 x 128 pixels, 4 bits per pixel with the standard 16-colour palette: a grid
of 16 x 16 cells, 3 columns by 8 rows. Column x 0 holds the lit lamps, x 16 the dark ones,
x 32 the same lamps with a grey body. Rows from the top: red, green, yellow, blue as round
lamps, then the same four as square lamps. A lamp fills pixels 2..12 of its cell; every
other pixel is magenta, the colour the LED control treats as transparent. The key pixels
are the same in every cell of one shape, so switching a lamp's colour or state never
uncovers a different part of the background.

Usage: python3 scripts/make_led_strip.py [OUTPUT]   (default: res/led_strip.bmp)
"""

import os
import struct
import sys

# The standard 16-colour palette, (R, G, B), in palette index order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
INDEX = {rgb: i for i, rgb in enumerate(PALETTE)}

KEY = INDEX[(255, 0, 255)]
WHITE = INDEX[(255, 255, 255)]
LIGHT_GREY = INDEX[(192, 192, 192)]
DARK_GREY = INDEX[(128, 128, 128)]

CELL = 16
COLUMNS = 3
ROWS = 8
WIDTH = CELL * COLUMNS
HEIGHT = CELL * ROWS

# Body colours by colour row (red, green, yellow, blue): lit, dark, grey column.
BODIES = [
    ((255, 0, 0), (128, 0, 0), (128, 128, 128)),
    ((0, 255, 0), (0, 128, 0), (128, 128, 128)),
    ((255, 255, 0), (128, 128, 0), (128, 128, 128)),
    ((0, 0, 255), (0, 0, 128), (128, 128, 128)),
]

CENTRE = 7  # the lamp spans cell pixels 2..12 around this one

# Round lamp, by squared distance from the centre: the disc (7 across), a one-pixel light
# grey ring, then the rim (11 across). 37 + 20 + 32 = 89 lamp pixels, 167 key pixels.
DISC_R2 = 10
RING_R2 = 17
RIM_R2 = 26
HIGHLIGHT = {(-1, -2), (-2, -1), (-1, -1)}  # offsets from the centre, upper left


def round_lamp(x, y, body):
    dx, dy = x - CENTRE, y - CENTRE
    r2 = dx * dx + dy * dy
    if r2 <= DISC_R2:
        return WHITE if (dx, dy) in HIGHLIGHT else body
    if r2 <= RING_R2:
        return LIGHT_GREY
    if r2 <= RIM_R2:
        # Lit from the lower right: dark along the top and left, white along the bottom
        # and right; the two corners on the other diagonal go with top and bottom.
        if dx + dy < 0 or (dx + dy == 0 and dy < 0):
            return DARK_GREY
        return WHITE
    return KEY


def square_lamp(x, y, body):
    if not (2 <= x <= 12 and 2 <= y <= 12):
        return KEY
    if 4 <= x <= 10 and 4 <= y <= 10:
        return body
    if 3 <= x <= 11 and 3 <= y <= 11:
        return LIGHT_GREY
    # The 11 x 11 frame: raised, white on the top and left, dark grey on the bottom and right.
    if (y == 2 and x < 12) or (x == 2 and y < 12):
        return WHITE
    return DARK_GREY


def draw_strip():
    pixels = [[KEY] * WIDTH for _ in range(HEIGHT)]
    for row in range(ROWS):
        shape = round_lamp if row < 4 else square_lamp
        bodies = BODIES[row % 4]
        for column in range(COLUMNS):
            body = INDEX[bodies[column]]
            for y in range(CELL):
                for x in range(CELL):
                    pixels[row * CELL + y][column * CELL + x] = shape(x, y, body)
    return pixels


def encode_bmp(pixels):
    row_bytes = (WIDTH * 4 + 31) // 32 * 4
    image = bytearray()
    for y in reversed(range(HEIGHT)):  # BMP rows run bottom-up
        line = bytearray()
        for x in range(0, WIDTH, 2):
            line.append(pixels[y][x] << 4 | pixels[y][x + 1])
        line.extend(b"\0" * (row_bytes - len(line)))
        image.extend(line)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(image), 2835, 2835, 16, 16)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return header + info + palette + bytes(image)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "res", "led_strip.bmp")
    with open(out, "wb") as f:
        f.write(encode_bmp(draw_strip()))


if __name__ == "__main__":
    main()
