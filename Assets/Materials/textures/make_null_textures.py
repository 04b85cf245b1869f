#!/usr/bin/env python3
"""Writes the fallback textures used as slice 0 of texture arrays: a flat
grey diffuse, a flat up-facing normal and a black glow map (8x8 each)."""
import struct

SIZE = 8


def tga(path, rgba):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    r, g, b, a = rgba
    with open(path, 'wb') as f:
        f.write(header + bytes([b, g, r, a]) * (SIZE * SIZE))


def bmp(path, rgb):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * SIZE  # 24 bytes: already 4-aligned
    pixels = row * SIZE
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + pixels)


tga('null_diffuse.tga', (128, 128, 128, 255))
bmp('nullnormal.bmp', (128, 128, 255))
tga('null_glow.tga', (0, 0, 0, 255))
