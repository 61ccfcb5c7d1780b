#!/usr/bin/env python3
"""Draws the controls library's two 32 x 32 monochrome cursors into .cur files.

Run from this folder when a cursor's picture changes; the .cur files are checked in.
"""
import struct

SIZE = 32


def blank():
    return [[None] * SIZE for _ in range(SIZE)]  # None transparent, 0 black, 1 white


def disc(img, cx, cy, r, value):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = value


def thick_line(img, x0, y0, x1, y1, r, value):
    steps = max(abs(x1 - x0), abs(y1 - y0)) * 4
    for i in range(steps + 1):
        t = i / steps
        disc(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, value)


def outlined(img_fn):
    """Black outline one pixel around the white shape the function draws."""
    shape = blank()
    img_fn(shape)
    out = blank()
    for y in range(SIZE):
        for x in range(SIZE):
            if shape[y][x] is not None:
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE:
                            out[y + dy][x + dx] = 0
    for y in range(SIZE):
        for x in range(SIZE):
            if shape[y][x] is not None:
                out[y][x] = shape[y][x]
    return out


def eyedropper(img):
    # The glass tube from the tip (hot spot 6, 22) up to the right, then the rubber bulb.
    thick_line(img, 7, 21, 19, 9, 1.6, 1)
    thick_line(img, 16, 8, 22, 14, 1.2, 0)  # the collar, drawn black
    disc(img, 23, 6, 4, 0)
    img[22][6] = 0


def bucket(img):
    # A tilted pail with paint running out to the hot spot (8, 24), and a cross beside it.
    for y in range(6, 20):
        for x in range(12 + (y - 6) // 3, 28 - (y - 6) // 3):
            img[y][x] = 1
    for x in range(12, 28):
        img[6][x] = 0
    thick_line(img, 13, 7, 9, 22, 1.0, 0)
    img[24][8] = 0
    img[23][8] = 0
    for k in range(-3, 4):
        img[26 + k][24] = 0
        img[26][24 + k] = 0


def write_cur(path, img, hot_x, hot_y):
    xor_rows, and_rows = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom row first
        xor_bits = and_bits = 0
        for x in range(SIZE):
            v = img[y][x]
            bit = 1 << (31 - x)
            if v is None:
                and_bits |= bit
            elif v == 1:
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, 0, 0, 0, 2, 0)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + table + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hot_x, hot_y, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


write_cur("eyedropper.cur", outlined(eyedropper), 6, 22)
write_cur("drop_colour.cur", outlined(bucket), 8, 24)
