#!/usr/bin/env python3
"""Writes the images of the sky, particle and foliage content as 32-bit TGAs:
the particle textures under Assets/FX/Textures (soft puffs, flames, sparks,
and the fallback particle and flat normal map) and the foliage sprite sheet
Assets/Materials/textures/billboards.tga (grass, flowers and bushes in 64x64
cells of a 256x256 sheet), and the 3-D clouds: their puff textures under
Assets/Sky/Clouds (all 128x128, as one texture array needs) and the box
shapes under Assets/Sky/CloudShapes as .obj files. Run from anywhere; the
output is committed."""
import math
import os
import random
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Assets')


def clamp(v):
    return max(0, min(255, int(round(v))))


def write_tga(path, width, height, pixel):
    # Top-left origin (descriptor bit 5), 8 bits of alpha.
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes([clamp(b), clamp(g), clamp(r), clamp(a)])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(header + bytes(body))


def write_png(path, width, height, pixel):
    # 8-bit RGBA, no filtering: for models whose definitions name a .png.
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(clamp(c) for c in pixel(x, y))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def noise_field(size, seed, period=8):
    rnd = random.Random(seed)
    grid = [[rnd.random() for _ in range(period)] for _ in range(period)]

    def f(x, y):
        fx, fy = x * period / size, y * period / size
        x0, y0 = int(fx), int(fy)
        tx, ty = fx - x0, fy - y0
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = grid[y0 % period][x0 % period]
        b = grid[y0 % period][(x0 + 1) % period]
        c = grid[(y0 + 1) % period][x0 % period]
        d = grid[(y0 + 1) % period][(x0 + 1) % period]
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty
    return f


def radial(size, x, y):
    cx = cy = (size - 1) / 2.0
    return math.hypot(x - cx, y - cy) / (size / 2.0)


def puff(size, seed, color):
    n = noise_field(size, seed)

    def px(x, y):
        r = radial(size, x, y)
        a = max(0.0, 1.0 - r) ** 1.5 * (0.6 + 0.4 * n(x, y))
        return (color[0], color[1], color[2], 255 * a)
    return px


def flame(size):
    n = noise_field(size, 11, 6)

    def px(x, y):
        u = (x - size / 2.0) / (size / 2.0)
        v = y / float(size)  # 0 top, 1 bottom
        width = 0.25 + 0.6 * v
        body = max(0.0, 1.0 - abs(u) / width) * max(0.0, 1.0 - abs(v - 0.7) / 0.7)
        a = min(1.0, body * 1.6) * (0.7 + 0.3 * n(x, y))
        heat = min(1.0, body * 1.8)
        return (255, 120 + 135 * heat, 30 + 120 * heat * heat, 255 * a)
    return px


def spark(size):
    def px(x, y):
        r = radial(size, x, y)
        a = max(0.0, 1.0 - r * 1.6) ** 2
        return (255, 220, 150, 255 * a)
    return px


def sheet(size=256, cell=64):
    rnd = random.Random(3)
    img = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def blade(ox, oy, base, tip, lean, width, height, color):
        for t in range(height * 3):
            f = t / float(height * 3)
            cx = base + lean * f * f
            cy = oy + cell - 1 - f * height
            w = width * (1.0 - f)
            for dx in range(-int(w) - 1, int(w) + 2):
                x, y = int(cx + dx), int(cy)
                if ox <= x < ox + cell and oy <= y < oy + cell and abs(dx) <= w + 0.5:
                    shade = 0.65 + 0.35 * f
                    img[y][x] = (color[0] * shade, color[1] * shade, color[2] * shade, 255)

    def disc(cx, cy, r, color):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if 0 <= x < size and 0 <= y < size and math.hypot(x - cx, y - cy) <= r:
                    img[y][x] = color + (255,)

    # Row 0: three grasses and a tall grass.
    for c, (count, tall, tint) in enumerate([(9, 34, (70, 150, 45)), (12, 28, (90, 160, 50)),
                                             (7, 40, (60, 135, 40)), (6, 58, (110, 150, 55))]):
        ox = c * cell
        for _ in range(count):
            base = ox + 8 + rnd.random() * (cell - 16)
            blade(ox, 0, base, 0, (rnd.random() - 0.5) * 16, 1.6, int(tall * (0.7 + 0.3 * rnd.random())), tint)
    # Row 1: flowers (stem, then a head of petals).
    for c, petal in enumerate([(230, 60, 60), (240, 220, 70), (150, 110, 230), (245, 245, 245)]):
        ox, oy = c * cell, cell
        for k in range(3):
            base = ox + 16 + k * 16
            h = 30 + rnd.randint(0, 14)
            blade(ox, oy, base, 0, (rnd.random() - 0.5) * 6, 1.0, h, (60, 130, 40))
            top = (base, oy + cell - 1 - h)
            for p in range(5):
                a = p * 2 * math.pi / 5
                disc(top[0] + 3.5 * math.cos(a), top[1] + 3.5 * math.sin(a), 3, petal)
            disc(top[0], top[1], 2.2, (250, 200, 60))
    # Row 2: bushes (clusters of leaf discs).
    for c, leaf in enumerate([(55, 120, 45), (75, 110, 40), (45, 100, 60), (90, 130, 50)]):
        ox, oy = c * cell, 2 * cell
        for _ in range(70):
            a = rnd.random() * math.pi
            r = rnd.random() * 24
            x = ox + 32 + math.cos(a) * r * 1.2
            y = oy + cell - 6 - math.sin(a) * r
            s = 0.7 + 0.3 * rnd.random()
            disc(x, y, 3 + rnd.random() * 3, (leaf[0] * s, leaf[1] * s, leaf[2] * s))
    return lambda x, y: img[y][x]


def cloud_puff(size, seed, lobes):
    n = noise_field(size, seed, 6)
    fine = noise_field(size, seed + 7, 16)
    rnd = random.Random(seed)
    blobs = [(size * (0.5 + rnd.uniform(-0.18, 0.18)), size * (0.5 + rnd.uniform(-0.12, 0.12)),
              size * rnd.uniform(0.22, 0.34)) for _ in range(lobes)]

    def px(x, y):
        a = 0.0
        for bx, by, br in blobs:
            d = math.hypot(x - bx, y - by) / br
            a = max(a, max(0.0, 1.0 - d * d))
        a *= 0.55 + 0.45 * n(x, y)
        a *= 0.85 + 0.15 * fine(x, y)
        # Lighter tops, greyer bellies.
        shade = 235 + 20 * (1.0 - y / float(size))
        return (shade, shade, min(255, shade + 6), 255 * min(1.0, a * 1.3))
    return px


def write_box_obj(path, boxes):
    lines = ['# Cloud shape: one box per mesh, the particles fill it.']
    for name, lo, hi in boxes:
        lines.append('o ' + name)
        for x in (lo[0], hi[0]):
            for y in (lo[1], hi[1]):
                for z in (lo[2], hi[2]):
                    lines.append('v %g %g %g' % (x, y, z))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    fx = os.path.join(ROOT, 'FX', 'Textures')
    # The fallback kind's texture size is 256: its image fills the cell.
    write_tga(os.path.join(fx, 'NULLPART.tga'), 256, 256, puff(256, 1, (255, 255, 255)))
    write_tga(os.path.join(fx, 'NULLNORMAL.tga'), 4, 4, lambda x, y: (128, 128, 255, 255))
    write_tga(os.path.join(fx, 'dust.tga'), 64, 64, puff(64, 2, (170, 150, 120)))
    write_tga(os.path.join(fx, 'puff.tga'), 64, 64, puff(64, 3, (235, 235, 230)))
    write_tga(os.path.join(fx, 'smoke.tga'), 64, 64, puff(64, 4, (110, 110, 115)))
    write_tga(os.path.join(fx, 'flame.tga'), 64, 64, flame(64))
    write_tga(os.path.join(fx, 'spark.tga'), 64, 64, spark(64))
    write_tga(os.path.join(ROOT, 'Materials', 'textures', 'billboards.tga'), 256, 256, sheet())
    sky = os.path.join(ROOT, 'Sky')
    write_tga(os.path.join(sky, 'nullCloud.tga'), 128, 128, lambda x, y: (255, 255, 255, 0))
    write_tga(os.path.join(sky, 'Clouds', 'puffA.tga'), 128, 128, cloud_puff(128, 21, 4))
    write_tga(os.path.join(sky, 'Clouds', 'puffB.tga'), 128, 128, cloud_puff(128, 22, 6))
    write_tga(os.path.join(sky, 'Clouds', 'puffFlat.tga'), 128, 128, cloud_puff(128, 23, 3))
    write_box_obj(os.path.join(sky, 'CloudShapes', 'cumulus.obj'), [
        ('Base', (-40, -6, -30), (40, 6, 30)),
        ('Top', (-22, 6, -18), (22, 22, 18)),
        ('Crown', (-8, 18, -8), (10, 30, 8)),
    ])
    write_box_obj(os.path.join(sky, 'CloudShapes', 'stratus.obj'), [
        ('Sheet', (-90, -3, -60), (90, 3, 60)),
    ])


if __name__ == '__main__':
    main()
