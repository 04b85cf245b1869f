#!/usr/bin/env python3
"""Writes the terrain's material textures (64x64 tileable 32-bit TGAs) into
Assets/Materials/textures: a base colour per material with tileable value
noise, and a pattern for the built materials (bricks, planks, cobbles) and
the ores. Run from the repository root; the output is committed."""
import math
import os
import random
import struct

SIZE = 64
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Assets', 'Materials', 'textures')


def lattice(period, seed):
    rnd = random.Random(seed)
    return [[rnd.random() for _ in range(period)] for _ in range(period)]


def value_noise(x, y, grid, period):
    # Smooth interpolation of a periodic lattice: tiles across SIZE.
    fx, fy = x * period / SIZE, y * period / SIZE
    x0, y0 = int(fx), int(fy)
    tx, ty = fx - x0, fy - y0
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = grid[y0 % period][x0 % period]
    b = grid[y0 % period][(x0 + 1) % period]
    c = grid[(y0 + 1) % period][x0 % period]
    d = grid[(y0 + 1) % period][(x0 + 1) % period]
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty


def fractal(seed):
    grids = [(lattice(p, seed * 31 + p), p) for p in (4, 8, 16, 32)]

    def f(x, y):
        total, weight, amp = 0.0, 0.0, 1.0
        for grid, period in grids:
            total += value_noise(x, y, grid, period) * amp
            weight += amp
            amp *= 0.5
        return total / weight
    return f


def clamp(v):
    return max(0, min(255, int(round(v))))


def write_tga(name, pixel):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    body = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            body += bytes([clamp(b), clamp(g), clamp(r), 255])
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(header + bytes(body))


def noisy(base, seed, amount):
    n = fractal(seed)

    def pixel(x, y):
        v = (n(x, y) - 0.5) * 2 * amount
        return tuple(c * (1 + v) for c in base)
    return pixel


def speckled(base, spot, seed, density, size_period=16):
    n = fractal(seed)
    s = lattice(size_period, seed + 7)

    def pixel(x, y):
        v = (n(x, y) - 0.5) * 0.5
        if value_noise(x, y, s, size_period) > 1 - density:
            return spot
        return tuple(c * (1 + v) for c in base)
    return pixel


def bricks(seed):
    n = fractal(seed)

    def pixel(x, y):
        row = y // 16
        offset = 16 if row % 2 else 0
        mortar = y % 16 < 2 or (x + offset) % 32 < 2
        v = (n(x, y) - 0.5) * 0.4
        if mortar:
            return (170 * (1 + v), 165 * (1 + v), 155 * (1 + v))
        return (150 * (1 + v), 62 * (1 + v), 45 * (1 + v))
    return pixel


def planks(seed):
    n = fractal(seed)
    grain = lattice(8, seed + 3)

    def pixel(x, y):
        board = y // 16
        gap = y % 16 == 0
        g = math.sin((x + board * 23) * 0.35 + value_noise(x, y, grain, 8) * 6) * 0.12
        v = (n(x, y) - 0.5) * 0.3 + g
        if gap:
            return (60, 40, 25)
        return (165 * (1 + v), 120 * (1 + v), 75 * (1 + v))
    return pixel


def cobbles(seed):
    rnd = random.Random(seed)
    centres = [(rnd.random() * SIZE, rnd.random() * SIZE, 0.8 + rnd.random() * 0.4) for _ in range(14)]
    n = fractal(seed)

    def pixel(x, y):
        dists = []
        for cx, cy, shade in centres:
            dx = min(abs(x - cx), SIZE - abs(x - cx))
            dy = min(abs(y - cy), SIZE - abs(y - cy))
            dists.append((math.hypot(dx, dy), shade))
        dists.sort()
        edge = dists[1][0] - dists[0][0]
        v = (n(x, y) - 0.5) * 0.3
        if edge < 2.0:
            return (70, 68, 65)
        s = dists[0][1] * (1 + v)
        return (135 * s, 132 * s, 128 * s)
    return pixel


def banded(base, seed):
    n = fractal(seed)

    def pixel(x, y):
        band = math.sin(y * 0.6 + n(x, y) * 5) * 0.08
        v = (n(x, y) - 0.5) * 0.25 + band
        return tuple(c * (1 + v) for c in base)
    return pixel


TEXTURES = {
    # Air is never drawn, but every slice of the array has one size.
    'blank_diffuse.tga': lambda x, y: (128, 128, 128),
    'rock_diffuse.tga': noisy((118, 116, 112), 1, 0.35),
    'dirt_diffuse.tga': noisy((112, 80, 54), 2, 0.3),
    'grass_diffuse.tga': noisy((78, 128, 46), 3, 0.35),
    'sand_diffuse.tga': noisy((214, 196, 142), 4, 0.12),
    'snow_diffuse.tga': noisy((236, 240, 246), 5, 0.05),
    'gravel_diffuse.tga': speckled((140, 134, 128), (95, 92, 90), 6, 0.3, 32),
    'clay_diffuse.tga': noisy((172, 110, 80), 7, 0.15),
    'sandstone_diffuse.tga': banded((204, 172, 122), 8),
    'coalore_diffuse.tga': speckled((112, 110, 108), (25, 25, 28), 9, 0.22),
    'ironore_diffuse.tga': speckled((112, 110, 108), (190, 110, 60), 10, 0.22),
    'mossyrock_diffuse.tga': noisy((96, 112, 82), 11, 0.35),
    'darkrock_diffuse.tga': noisy((70, 68, 66), 12, 0.3),
    'brick_diffuse.tga': bricks(13),
    'planks_diffuse.tga': planks(14),
    'cobblestone_diffuse.tga': cobbles(15),
    'leaves_diffuse.tga': speckled((52, 96, 38), (30, 62, 22), 16, 0.3, 32),
}

if __name__ == '__main__':
    for name, pixel in TEXTURES.items():
        write_tga(name, pixel)
        print(name)
