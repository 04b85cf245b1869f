#!/usr/bin/env python3
"""Draws the interface pictures (menu frames, buttons, bars, slots, tool and
item icons) into Assets/UI/MainMenu, Assets/UI/textures and Assets/UI/Icons
from simple shapes: gradients, borders, arrows and silhouettes. Run from the
repository root; the output is committed."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Assets', 'UI')


class Picture:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] / 255.0
            d = self.px[y * self.w + x]
            for i in range(3):
                d[i] = int(d[i] * (1 - a) + c[i] * a)
            d[3] = max(d[3], c[3])

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.put(x, y, c)

    def gradient(self, top, bottom, x0=0, y0=0, x1=None, y1=None):
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
            for x in range(x0, x1):
                self.put(x, y, c)

    def border(self, width, c, inset=0):
        for k in range(width):
            i = inset + k
            self.rect(i, i, self.w - i, i + 1, c)
            self.rect(i, self.h - i - 1, self.w - i, self.h - i, c)
            self.rect(i, i, i + 1, self.h - i, c)
            self.rect(self.w - i - 1, i, self.w - i, self.h - i, c)

    def polygon(self, points, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(points, x + 0.5, y + 0.5):
                    self.put(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def rows(self):
        return [bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p) for y in range(self.h)]


def inside(points, x, y):
    n, hit = len(points), False
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            hit = not hit
    return hit


def save(picture, relative):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if path.endswith('.png'):
        raw = b''.join(b'\x00' + row for row in picture.rows())

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

        data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', picture.w, picture.h, 8, 6, 0, 0, 0))
        data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    else:
        header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, picture.w, picture.h, 32, 0x28)
        body = bytearray()
        for row in picture.rows():
            for i in range(0, len(row), 4):
                body += bytes([row[i + 2], row[i + 1], row[i], row[i + 3]])
        data = header + bytes(body)
    with open(path, 'wb') as f:
        f.write(data)


GOLD = (222, 184, 96, 255)
DARK = (24, 22, 30, 255)


def button(w, h, top, bottom, edge):
    p = Picture(w, h)
    p.gradient(top, bottom)
    p.border(3, edge)
    p.border(1, (0, 0, 0, 180), 3)
    return p


def arrow(size, up, c):
    p = Picture(size, size)
    p.disc(size / 2, size / 2, size / 2 - 1, (30, 30, 40, 200))
    m = size * 0.25
    pts = [(size / 2, m), (size - m, size - m), (m, size - m)] if up else [(m, m), (size - m, m), (size / 2, size - m)]
    p.polygon(pts, c)
    return p


def tool_icon(kind, selected):
    s = 64
    p = Picture(s, s)
    p.gradient((70, 70, 90, 230), (30, 30, 40, 230)) if not selected else p.gradient((250, 200, 90, 255), (170, 110, 30, 255))
    p.border(2, GOLD if selected else (120, 120, 140, 255))
    c = (240, 240, 240, 255)
    if kind == 'terrain':
        p.polygon([(8, 52), (24, 26), (34, 38), (44, 20), (58, 52)], (90, 160, 70, 255))
    elif kind == 'select':
        p.polygon([(16, 10), (48, 36), (34, 38), (42, 54), (36, 56), (28, 40), (16, 50)], c)
    elif kind == 'move':
        for a in range(4):
            ang = a * math.pi / 2
            cx, cy = 32 + 18 * math.cos(ang), 32 + 18 * math.sin(ang)
            p.disc(cx, cy, 6, c)
        p.rect(14, 30, 50, 34, c)
        p.rect(30, 14, 34, 50, c)
    elif kind == 'rotate':
        for t in range(0, 300, 3):
            a = math.radians(t)
            p.disc(32 + 18 * math.cos(a), 32 + 18 * math.sin(a), 2.5, c)
        p.polygon([(50, 26), (58, 40), (42, 38)], c)
    elif kind == 'scale':
        p.rect(12, 36, 28, 52, c)
        p.border(0, c)
        p.rect(24, 12, 52, 16, c)
        p.rect(48, 12, 52, 40, c)
    elif kind == 'delete':
        p.polygon([(14, 18), (18, 14), (50, 46), (46, 50)], (230, 60, 50, 255))
        p.polygon([(46, 14), (50, 18), (18, 50), (14, 46)], (230, 60, 50, 255))
    return p


def item_icon(name, colour, shape, wear=0):
    p = Picture(64, 64)
    dark = tuple(int(v * 0.55) for v in colour[:3]) + (255,)
    if shape == 'block':
        p.polygon([(32, 6), (58, 19), (32, 32), (6, 19)], colour)
        p.polygon([(6, 19), (32, 32), (32, 60), (6, 46)], dark)
        p.polygon([(58, 19), (32, 32), (32, 60), (58, 46)], tuple(int(v * 0.75) for v in colour[:3]) + (255,))
    elif shape == 'tool':
        p.polygon([(14, 56), (10, 52), (44, 18), (48, 22)], (140, 100, 60, 255))
        p.polygon([(30, 8), (56, 14), (60, 34), (50, 24), (36, 20)], colour)
    elif shape == 'club':
        p.polygon([(12, 56), (8, 52), (34, 26), (38, 30)], (120, 80, 50, 255))
        p.disc(42, 22, 14, colour)
    elif shape == 'box':
        p.rect(10, 16, 54, 56, colour)
        p.border(0, dark)
        p.rect(10, 16, 54, 20, dark)
        p.rect(30, 16, 34, 56, dark)
    elif shape == 'barrel':
        p.disc(32, 34, 22, colour)
        p.rect(12, 24, 52, 27, dark)
        p.rect(12, 42, 52, 45, dark)
    elif shape == 'stool':
        p.rect(12, 18, 52, 26, colour)
        p.rect(16, 26, 20, 56, dark)
        p.rect(44, 26, 48, 56, dark)
    elif shape == 'lantern':
        p.rect(22, 18, 42, 52, (250, 210, 110, 255))
        p.rect(20, 14, 44, 18, dark)
        p.rect(20, 52, 44, 56, dark)
        p.disc(32, 35, 6, (255, 250, 220, 255))
    elif shape == 'bench':
        p.rect(6, 20, 58, 30, colour)
        p.rect(10, 30, 16, 56, dark)
        p.rect(48, 30, 54, 56, dark)
    elif shape == 'kiln':
        p.polygon([(10, 58), (16, 14), (48, 14), (54, 58)], colour)
        p.disc(32, 44, 9, (255, 120, 30, 255))
    elif shape == 'sword':
        p.polygon([(18, 50), (14, 46), (48, 10), (54, 10), (54, 16)], colour)
        p.rect(10, 42, 24, 46, dark)
        p.polygon([(12, 58), (8, 54), (16, 46), (20, 50)], (120, 80, 50, 255))
    elif shape == 'stick':
        p.polygon([(14, 56), (8, 50), (48, 10), (54, 16)], colour)
    elif shape == 'shard':
        p.polygon([(20, 56), (12, 30), (34, 8), (52, 26), (40, 52)], colour)
        p.polygon([(34, 8), (52, 26), (36, 28)], dark)
    elif shape == 'fiber':
        for x in (18, 28, 38, 46):
            p.polygon([(x, 58), (x - 3, 58), (x + 6, 8), (x + 9, 8)], colour)
        p.rect(12, 36, 52, 40, dark)
    elif shape == 'ingot':
        p.polygon([(8, 44), (18, 28), (56, 28), (46, 44)], colour)
        p.polygon([(8, 44), (46, 44), (46, 52), (8, 52)], dark)
    elif shape == 'torch':
        p.rect(28, 26, 36, 60, (120, 80, 50, 255))
        p.disc(32, 18, 10, colour)
        p.disc(32, 20, 5, (255, 240, 160, 255))
    elif shape == 'fire':
        p.polygon([(8, 56), (56, 44), (58, 50), (10, 62)], (110, 70, 40, 255))
        p.polygon([(8, 44), (56, 56), (54, 62), (6, 50)], (130, 85, 50, 255))
        p.polygon([(18, 48), (32, 8), (46, 48)], colour)
        p.polygon([(26, 48), (32, 26), (38, 48)], (255, 230, 120, 255))
    if wear:
        # Worn and cracked tools: the same picture with more cracks.
        for i in range(wear * 3):
            x0 = 24 + i * 6
            p.polygon([(x0, 14 + i * 4), (x0 + 2, 14 + i * 4), (x0 - 6, 34 + i * 4), (x0 - 8, 34 + i * 4)],
                      (30, 20, 15, 255))
    save(p, os.path.join('Icons', name))


def title_screen():
    """The main menu's backdrop, frame, hanging tab and the tabs' pictures."""
    tex = Picture(480, 270)
    for y in range(tex.h):
        for x in range(tex.w):
            # A fixed hash for a stony grain: the same picture on every run.
            n = ((x * 73856093) ^ (y * 19349663)) & 0xff
            v = 22 + (n % 14) + (y * 10) // tex.h
            tex.px[y * tex.w + x] = [v, v + 2, v + 10, 255]
    save(tex, 'MainMenu/bg_texture.png')

    land = Picture(640, 228)
    land.gradient((70, 110, 170, 255), (220, 170, 120, 255), 0, 0, 640, 150)
    land.disc(470, 110, 34, (255, 230, 170, 255))
    land.polygon([(0, 150), (90, 92), (170, 128), (260, 70), (350, 120), (430, 84), (520, 126), (640, 96),
                  (640, 228), (0, 228)], (70, 90, 110, 255))
    land.polygon([(0, 180), (120, 140), (230, 170), (330, 132), (460, 172), (560, 146), (640, 160), (640, 228),
                  (0, 228)], (60, 110, 60, 255))
    land.gradient((40, 80, 40, 0), (30, 50, 30, 255), 0, 190, 640, 228)
    save(land, 'MainMenu/bg_image.png')

    frame = Picture(480, 270)
    frame.rect(0, 0, 480, 8, (60, 48, 30, 255))
    frame.rect(0, 262, 480, 270, (60, 48, 30, 255))
    frame.rect(0, 8, 480, 10, GOLD)
    frame.rect(0, 260, 480, 262, GOLD)
    frame.rect(0, 46, 480, 47, (150, 120, 70, 200))
    frame.rect(0, 221, 480, 222, (150, 120, 70, 200))
    save(frame, 'MainMenu/frame.png')

    tab = Picture(156, 113)
    tab.polygon([(10, 0), (146, 0), (146, 92), (78, 112), (10, 92)], (150, 120, 70, 255))
    tab.polygon([(14, 0), (142, 0), (142, 89), (78, 108), (14, 89)], (44, 36, 52, 245))
    tab.gradient((80, 64, 96, 120), (44, 36, 52, 0), 14, 24, 142, 60)
    save(tab, 'MainMenu/tab_backer.png')

    light = (250, 226, 160, 255)
    new = Picture(97, 72)
    new.rect(44, 30, 52, 66, (120, 90, 50, 255))
    new.polygon([(48, 36), (20, 22), (18, 10), (40, 14)], (110, 190, 80, 255))
    new.polygon([(48, 34), (76, 16), (80, 4), (56, 10)], (130, 210, 90, 255))
    new.rect(24, 64, 74, 70, (120, 90, 50, 255))
    save(new, 'MainMenu/new_game.png')

    load = Picture(97, 72)
    load.polygon([(12, 14), (40, 14), (46, 22), (86, 22), (86, 64), (12, 64)], (200, 150, 70, 255))
    load.polygon([(18, 30), (92, 30), (82, 64), (8, 64)], light)
    save(load, 'MainMenu/load_game.png')

    players = Picture(185, 40)
    for cx, c in ((62, (170, 200, 240, 255)), (92, light), (122, (240, 170, 150, 255))):
        players.disc(cx, 11, 8, c)
        players.polygon([(cx - 14, 40), (cx - 10, 24), (cx + 10, 24), (cx + 14, 40)], c)
    save(players, 'MainMenu/multiplayer.png')

    gears = Picture(126, 40)
    for cx, r in ((48, 16), (82, 11)):
        for k in range(8):
            a = k * math.pi / 4
            gears.disc(cx + r * math.cos(a), 20 + r * math.sin(a), r * 0.3, light)
        gears.disc(cx, 20, r * 0.85, light)
        gears.disc(cx, 20, r * 0.35, (44, 36, 52, 255))
    save(gears, 'MainMenu/options.png')

    door = Picture(97, 72)
    door.rect(22, 6, 58, 68, (120, 80, 50, 255))
    door.border(0, light)
    door.rect(26, 10, 54, 68, (80, 52, 34, 255))
    door.disc(49, 40, 3, light)
    door.polygon([(60, 34), (78, 34), (78, 26), (92, 39), (78, 52), (78, 44), (60, 44)], (230, 90, 70, 255))
    save(door, 'MainMenu/exit_game.png')


def main():
    # Menu frames and buttons.
    bg = Picture(512, 256)
    bg.gradient((16, 18, 30, 215), (40, 34, 52, 215))
    bg.border(4, (90, 80, 60, 230))
    save(bg, 'MainMenu/faded_menuBG.png')
    save(button(256, 64, (92, 74, 52, 255), (52, 40, 28, 255), (150, 120, 70, 255)), 'MainMenu/button_off.png')
    save(button(256, 64, (170, 120, 50, 255), (110, 70, 20, 255), GOLD), 'MainMenu/button_on.png')
    save(button(256, 48, (70, 62, 90, 255), (36, 30, 50, 255), (140, 120, 160, 255)), 'MainMenu/button2_up.png')
    for name, top, bottom in (('Bar_top.png', (150, 120, 70, 255), (60, 48, 30, 0)),
                              ('Bar_bottom.png', (60, 48, 30, 0), (150, 120, 70, 255))):
        bar = Picture(512, 16)
        bar.gradient(top, bottom)
        save(bar, 'MainMenu/' + name)
    for name, shade in (('backer_stripe.png', 40), ('backer_stripe_light.png', 62)):
        stripe = Picture(256, 32)
        stripe.gradient((shade, shade, shade + 12, 170), (shade - 10, shade - 10, shade, 170))
        save(stripe, 'MainMenu/' + name)
    nub = Picture(16, 32)
    nub.gradient((240, 200, 110, 255), (160, 110, 40, 255))
    nub.border(1, DARK)
    save(nub, 'MainMenu/scrollBar_nub.png')
    title_screen()

    # Generic controls.
    slider = Picture(256, 16)
    slider.gradient((30, 30, 36, 230), (60, 60, 70, 230))
    slider.border(1, (140, 120, 80, 255))
    save(slider, 'textures/slider_bar.tga')
    check = Picture(32, 96)
    for row, mark in enumerate(('none', 'tick', 'lock')):
        y = row * 32
        check.rect(2, y + 2, 30, y + 30, (30, 30, 36, 255))
        check.rect(4, y + 4, 28, y + 28, (70, 70, 80, 255))
        if mark == 'tick':
            check.polygon([(7, y + 16), (12, y + 12), (15, y + 19), (25, y + 6), (29, y + 10), (15, y + 27)],
                          (120, 220, 90, 255))
        elif mark == 'lock':
            check.rect(8, y + 14, 24, y + 26, (150, 150, 150, 255))
    save(check, 'textures/checkbox.tga')
    save(arrow(48, False, GOLD), 'textures/page_next.tga')
    save(arrow(48, True, GOLD), 'textures/page_last.tga')
    save(arrow(32, True, (240, 240, 240, 255)), 'textures/upArrow.tga')
    save(arrow(32, False, (240, 240, 240, 255)), 'textures/downArrow.tga')

    # Inventory pieces.
    bracket = Picture(64, 64)
    for (x, y) in ((0, 0), (48, 0), (0, 48), (48, 48)):
        bracket.rect(x, y if y == 0 else 60, x + 16, (y if y == 0 else 60) + 4, GOLD)
        bracket.rect(x if x == 0 else 60, y, (x if x == 0 else 60) + 4, y + 16, GOLD)
    save(bracket, 'textures/select_bracket.tga')
    hand = Picture(64, 64)
    hand.polygon([(14, 60), (12, 30), (18, 28), (20, 40), (20, 12), (26, 12), (27, 34), (30, 8), (36, 8),
                  (36, 34), (40, 10), (46, 10), (45, 36), (50, 18), (56, 20), (50, 60)], (220, 190, 160, 220))
    save(hand, 'textures/hand_icon.tga')
    backer = Picture(32, 32)
    backer.disc(16, 16, 15, (30, 30, 40, 220))
    backer.disc(16, 16, 13, (80, 70, 50, 220))
    save(backer, 'textures/Number_backer.tga')
    hotbar = Picture(512, 64)
    hotbar.border(3, (150, 120, 70, 255))
    hotbar.border(1, DARK, 3)
    save(hotbar, 'textures/UIhotbar.tga')
    for name, w, h in (('ui_allitems.tga', 256, 240), ('tier0_inventoryScreen.tga', 256, 240)):
        panel = Picture(w, h)
        panel.gradient((50, 44, 36, 235), (28, 24, 20, 235))
        panel.border(4, (150, 120, 70, 255))
        save(panel, 'textures/' + name)
    pully = Picture(16, 32)
    pully.gradient((200, 200, 210, 255), (110, 110, 120, 255))
    pully.border(1, DARK)
    save(pully, 'textures/ui_pully.tga')
    for tool in ('terrain', 'select', 'move', 'rotate', 'scale', 'delete'):
        save(tool_icon(tool, False), 'textures/%s.tga' % tool)
        save(tool_icon(tool, True), 'textures/%s_select.tga' % tool)

    # HUD bars: the empty bar in the top half, the full one in the bottom half.
    def bar_picture(w, h, full_top, full_bottom):
        bar = Picture(w, h * 2)
        bar.gradient((26, 24, 22, 200), (48, 44, 40, 200), 0, 0, w, h)
        bar.border(1, DARK)
        bar.gradient(full_top, full_bottom, 0, h, w, h * 2)
        for x in range(w):
            bar.put(x, h, DARK)
            bar.put(x, h * 2 - 1, DARK)
        for y in range(h, h * 2):
            bar.put(0, y, DARK)
            bar.put(w - 1, y, DARK)
        return bar
    save(bar_picture(256, 32, (170, 210, 90, 255), (70, 130, 40, 255)), 'textures/loading_Bar.tga')
    save(bar_picture(128, 16, (230, 70, 60, 255), (140, 20, 20, 255)), 'textures/health_Bar.tga')
    save(bar_picture(128, 16, (90, 200, 240, 255), (30, 110, 170, 255)), 'textures/stamina_Bar.tga')
    save(bar_picture(128, 16, (250, 210, 80, 255), (180, 130, 20, 255)), 'textures/energy_bar.tga')
    leaves = Picture(280, 40)
    for i, x in enumerate(range(6, 280, 24)):
        y = 6 if i % 2 == 0 else 30
        leaves.polygon([(x, y), (x + 8, y - 5), (x + 16, y), (x + 8, y + 5)], (90, 150, 60, 230))
    save(leaves, 'textures/loading_Bar_leaves.tga')
    dot = Picture(32, 32)
    dot.disc(16, 16, 5, (20, 20, 20, 200))
    dot.disc(16, 16, 3, (250, 250, 250, 230))
    save(dot, 'textures/dot_compressed.tga')

    # Icons of the shipped items.
    for name, colour, shape in (
            ('dirt_block.png', (130, 90, 55, 255), 'block'), ('rock_block.png', (120, 120, 125, 255), 'block'),
            ('stone_pick.png', (150, 150, 160, 255), 'tool'), ('flint_hatchet.png', (70, 70, 80, 255), 'tool'),
            ('greatclub.png', (120, 80, 50, 255), 'club'), ('crate.png', (160, 120, 70, 255), 'box'),
            ('barrel.png', (140, 90, 50, 255), 'barrel'), ('stool.png', (150, 110, 70, 255), 'stool'),
            ('lantern.png', (200, 160, 60, 255), 'lantern'), ('workbench.png', (150, 105, 60, 255), 'bench'),
            ('kiln.png', (150, 80, 60, 255), 'kiln'), ('furnace.png', (110, 105, 100, 255), 'kiln'),
            ('stick.png', (140, 100, 60, 255), 'stick'), ('flint_shard.png', (70, 70, 80, 255), 'shard'),
            ('plant_fiber.png', (110, 160, 70, 255), 'fiber'), ('iron_ingot.png', (175, 175, 185, 255), 'ingot'),
            ('torch.png', (255, 150, 40, 255), 'torch'), ('campfire.png', (255, 120, 30, 255), 'fire')):
        item_icon(name, colour, shape)
    for name, colour in (
            ('brick_block', (160, 75, 60, 255)), ('clay_block', (165, 150, 140, 255)),
            ('coal_ore_block', (70, 70, 72, 255)), ('cobblestone_block', (110, 110, 112, 255)),
            ('dark_rock_block', (75, 75, 85, 255)), ('grass_block', (90, 150, 60, 255)),
            ('gravel_block', (135, 125, 120, 255)), ('iron_ore_block', (150, 125, 110, 255)),
            ('leaves_block', (60, 120, 50, 255)), ('mossy_rock_block', (100, 125, 95, 255)),
            ('planks_block', (175, 135, 85, 255)), ('sand_block', (215, 200, 150, 255)),
            ('sandstone_block', (200, 180, 130, 255)), ('snow_block', (240, 245, 250, 255))):
        item_icon(name + '.png', colour, 'block')
    # Tools in their three states of wear.
    for name, colour, shape in (('axe', (150, 150, 160, 255), 'tool'), ('pickaxe', (130, 130, 140, 255), 'tool'),
                                ('shovel', (140, 140, 150, 255), 'tool'), ('sword', (190, 190, 200, 255), 'sword')):
        for wear, suffix in ((0, ''), (1, '_worn'), (2, '_cracked')):
            item_icon(name + suffix + '.png', colour, shape, wear)


if __name__ == '__main__':
    main()
