#!/usr/bin/env python3
"""Writes title.tga: the intro's title picture (a dusk sky over dark hills),
192 by 108 pixels, 32-bit uncompressed TGA, top row first."""
import math, struct, os

W, H = 192, 108
pixels = bytearray()
for y in range(H):
    for x in range(W):
        t = y / (H - 1)
        r, g, b = 40 + 150 * t, 60 + 60 * t, 140 - 60 * t
        hill = H * (0.70 + 0.08 * math.sin(x / 17.0) + 0.05 * math.sin(x / 7.0 + 1.3))
        if y > hill:
            r, g, b = 20, 45 + 20 * math.sin(x / 5.0), 25
        dx, dy = x - 140, y - 40
        if dx * dx + dy * dy < 120:
            r, g, b = 250, 230, 170
        pixels += bytes((int(b) & 255, int(g) & 255, int(r) & 255, 255))
header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 0x28)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'title.tga'), 'wb') as f:
    f.write(header + pixels)
