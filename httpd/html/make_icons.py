#!/usr/bin/env python3
"""Writes the transport icons and the blank picture the generated pages name.

Each icon is an 18x18 two-colour GIF drawn from a small shape function; run from this
folder to remake them."""
import struct


def gif(width, height, pixel):
    palette = bytes([255, 255, 255, 40, 40, 40, 200, 0, 0, 0, 0, 0])
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + palette
    out += b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # colour 0 is transparent
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    # Three-bit codes throughout: a clear code before every second pixel keeps the
    # code table from growing.
    codes = []
    pixels = [pixel(x, y) for y in range(height) for x in range(width)]
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(4)
        codes.append(p)
    codes.append(5)
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out += b"\x02"
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + bytes(chunk)
    return out + b"\x00\x3b"


def triangle(right):
    def f(x, y):
        dx = (x - 4) if right else (13 - x)
        return 1 if 0 <= dx <= 9 and abs(y - 8.5) <= (9 - dx) * 0.75 else 0
    return f


def bars(x, y):
    return 1 if 3 <= y <= 14 and (4 <= x <= 7 or 10 <= x <= 13) else 0


def square(x, y):
    return 1 if 4 <= x <= 13 and 4 <= y <= 13 else 0


def skip(right):
    t = triangle(right)
    def f(x, y):
        bar = (x in (14, 15)) if right else (x in (2, 3))
        return 1 if t(x, y) or (bar and 3 <= y <= 14) else 0
    return f


icons = {
    "qel_play": triangle(True),
    "qel_rplay": triangle(False),
    "qel_pause": bars,
    "qel_stop": square,
    "qel_next": skip(True),
    "qel_prev": skip(False),
}
for name, shape in icons.items():
    with open("Graphics/%s.gif" % name, "wb") as f:
        f.write(gif(18, 18, shape))
with open("Graphics/f0.gif", "wb") as f:
    f.write(gif(1, 1, lambda x, y: 0))
