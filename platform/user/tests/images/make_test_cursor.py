#!/usr/bin/env python3
"""Writes test_cursor.cur: a 16 x 16 image (hot spot 1, 1) before a 32 x 32 one (hot spot 3, 5).

The 32 x 32 image, by columns: 0-7 transparent (white in rows 0-3), 8-15 black, 16-23 white,
24-31 inverting.
"""
import struct


def image(size, pixel):
    xor_rows, and_rows = [], []
    for y in range(size - 1, -1, -1):  # bottom row first
        xor_bits = and_bits = 0
        for x in range(size):
            xor, mask = pixel(x, y)
            bit = 1 << (31 - x)
            xor_bits |= bit if xor else 0
            and_bits |= bit if mask else 0
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 1, 0, 0, 0, 0, 2, 0)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + table + b"".join(xor_rows) + b"".join(and_rows)


def large(x, y):
    if x < 8:
        return (1, 0) if y < 4 else (0, 1)
    if x < 16:
        return (0, 0)
    if x < 24:
        return (1, 0)
    return (1, 1)


small = image(16, lambda x, y: (0, 0))
big = image(32, large)
directory = struct.pack("<HHH", 0, 2, 2)
first = 6 + 2 * 16
entries = struct.pack("<BBBBHHII", 16, 16, 2, 0, 1, 1, len(small), first)
entries += struct.pack("<BBBBHHII", 32, 32, 2, 0, 3, 5, len(big), first + len(small))
with open("test_cursor.cur", "wb") as f:
    f.write(directory + entries + small + big)
