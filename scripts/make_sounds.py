#!/usr/bin/env python3
"""Synthesises the game's sounds into a folder.

Effects and interface sounds become mono 16-bit WAVE files; music and
ambience become stereo Ogg Vorbis files through oggenc (vorbis-tools).
Everything is made from sine waves and seeded noise, so the output is the
same on every run.  Usage: make_sounds.py <output folder>
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

TAU = 2.0 * math.pi


def envelope(n, attack, rate, decay):
    """Linear attack over `attack` seconds, then exponential decay."""
    a = max(1, int(attack * rate))
    out = []
    for i in range(n):
        t = i / rate
        e = i / a if i < a else math.exp(-(t - attack) * decay)
        out.append(e)
    return out


def tone(freq, seconds, rate=22050, amp=0.5, attack=0.005, decay=8.0, sweep=0.0):
    n = int(seconds * rate)
    env = envelope(n, attack, rate, decay)
    out, phase = [], 0.0
    for i in range(n):
        f = freq * (1.0 + sweep * i / n)
        phase += TAU * f / rate
        out.append(amp * env[i] * math.sin(phase))
    return out


def noise(seconds, rng, rate=22050, amp=0.5, attack=0.002, decay=20.0, smooth=0.5):
    """Noise burst through a one-pole low-pass (smooth near 1 is darker)."""
    n = int(seconds * rate)
    env = envelope(n, attack, rate, decay)
    out, y = [], 0.0
    for i in range(n):
        y = smooth * y + (1.0 - smooth) * rng.uniform(-1.0, 1.0)
        out.append(amp * env[i] * y)
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    out = [0.0] * n
    for p in parts:
        for i, v in enumerate(p):
            out[i] += v
    return out


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def silence(seconds, rate=22050):
    return [0.0] * int(seconds * rate)


def to_pcm(samples):
    return b''.join(struct.pack('<h', max(-32767, min(32767, int(round(s * 32767))))) for s in samples)


def write_wave(path, frames, rate, channels):
    data = to_pcm(frames)
    block = channels * 2
    header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * block, block, 16)
    header += b'data' + struct.pack('<I', len(data))
    with open(path, 'wb') as f:
        f.write(header + data)


def interleave(left, right):
    out = []
    for l, r in zip(left, right):
        out.append(l)
        out.append(r)
    return out


def write_ogg(path, left, right, rate):
    fd, wav = tempfile.mkstemp(suffix='.wav')
    os.close(fd)
    try:
        write_wave(wav, interleave(left, right), rate, 2)
        subprocess.run(['oggenc', '-Q', '-q', '3', '-o', path, wav], check=True)
    finally:
        os.remove(wav)


def effects(rng):
    """Mono effects and interface sounds: name -> samples at 22050 Hz."""
    s = {}
    s['Click1'] = mix(tone(1800, 0.05, decay=80), noise(0.02, rng, amp=0.2, decay=200))
    s['Click2'] = mix(tone(1200, 0.06, decay=70), noise(0.02, rng, amp=0.2, decay=200))
    s['MouseOver'] = tone(2600, 0.04, amp=0.25, decay=90)
    beep = tone(880, 0.15, amp=0.45, attack=0.004, decay=10)
    s['Countdown'] = concat(beep, silence(0.05))
    s['ChatReceive'] = concat(tone(988, 0.09, amp=0.4, decay=25), tone(1319, 0.16, amp=0.4, decay=18))
    s['InventoryFull'] = concat(tone(330, 0.12, amp=0.45, decay=12), tone(247, 0.22, amp=0.45, decay=10))
    s['CraftFail'] = tone(180, 0.3, amp=0.5, decay=9, sweep=-0.3)
    s['Grab'] = mix(noise(0.12, rng, amp=0.5, decay=35, smooth=0.7), tone(420, 0.1, amp=0.2, decay=30))
    s['ItemHSwing'] = noise(0.25, rng, amp=0.5, attack=0.08, decay=14, smooth=0.85)
    s['ItemVSwing'] = noise(0.22, rng, amp=0.5, attack=0.06, decay=16, smooth=0.8)
    s['WeaponSwing'] = noise(0.3, rng, amp=0.6, attack=0.1, decay=12, smooth=0.9)
    s['DefaultPlacementSound'] = mix(tone(140, 0.2, amp=0.5, decay=18), noise(0.08, rng, amp=0.4, decay=40, smooth=0.6))
    s['DefaultRemoveSound'] = mix(noise(0.25, rng, amp=0.6, decay=16, smooth=0.75), tone(95, 0.2, amp=0.3, decay=15))
    s['DefaultCraftSound'] = concat(tone(660, 0.08, amp=0.35, decay=30), tone(880, 0.08, amp=0.35, decay=30),
                                    tone(1100, 0.14, amp=0.35, decay=20))
    s['WoodPlace'] = mix(tone(220, 0.15, amp=0.45, decay=25), noise(0.05, rng, amp=0.3, decay=60, smooth=0.5))
    s['WoodRemove'] = mix(tone(180, 0.2, amp=0.4, decay=20), noise(0.12, rng, amp=0.4, decay=30, smooth=0.6))
    s['BenchCraft'] = concat(tone(300, 0.1, amp=0.4, decay=25), silence(0.05), tone(300, 0.1, amp=0.4, decay=25))
    return s


def steps(rng):
    """Footsteps per material, a few variants each: name -> list of samples."""
    kinds = {
        'StepStone': (0.35, 45, 3),
        'StepDirt': (0.75, 35, 2),
        'StepGrass': (0.6, 28, 2),
        'StepWood': (0.5, 40, 2),
        'StepSand': (0.8, 22, 2),
        'StepSnow': (0.88, 18, 2),
    }
    out = {}
    for name, (smooth, decay, count) in kinds.items():
        out[name] = [noise(0.16, rng, amp=0.55, attack=0.004, decay=decay + 4 * v, smooth=smooth)
                     for v in range(count)]
    return out


def crackle(rng, seconds, rate=22050):
    """A fire's loop: a soft roar with short pops, none across the seam."""
    n = int(seconds * rate)
    out = [0.0] * n
    y = 0.0
    for i in range(n):
        y = 0.97 * y + 0.03 * rng.uniform(-1, 1)
        out[i] = 1.5 * y
    for _ in range(int(seconds * 14)):
        length = rng.randrange(40, 400)
        start = rng.randrange(0, n - length)
        amp = rng.uniform(0.15, 0.6)
        for j in range(length):
            out[start + j] += amp * rng.uniform(-1, 1) * (1 - j / length) ** 3
    return out


def ambience(rng, kind, seconds, rate):
    """A stereo bed: wind (slow noise), chirps, or a drone; loops by design."""
    n = int(seconds * rate)
    left, right = [0.0] * n, [0.0] * n
    yl = yr = 0.0
    base = {'wind': 0.995, 'night': 0.985, 'cave': 0.992, 'birds': 0.98}[kind]
    for i in range(n):
        # Noise swells twice per loop, so the seam falls in a quiet trough.
        swell = 0.55 + 0.45 * math.sin(TAU * 2 * i / n)
        yl = base * yl + (1 - base) * rng.uniform(-1, 1)
        yr = base * yr + (1 - base) * rng.uniform(-1, 1)
        gain = 6.0 if kind == 'wind' else 3.0
        left[i] = gain * swell * yl
        right[i] = gain * swell * yr
    if kind in ('night', 'birds', 'cave'):
        freq = {'night': 4200.0, 'birds': 2400.0, 'cave': 320.0}[kind]
        count = int(seconds * (3 if kind != 'cave' else 1))
        for c in range(count):
            start = rng.randrange(0, n - int(0.3 * rate))
            pan = rng.uniform(0.1, 0.9)
            f = freq * rng.uniform(0.85, 1.2)
            length = int((0.08 if kind != 'cave' else 0.25) * rate)
            for j in range(length):
                e = math.sin(math.pi * j / length)
                v = 0.18 * e * math.sin(TAU * f * j / rate * (1 + 0.2 * j / length))
                left[start + j] += v * (1 - pan)
                right[start + j] += v * pan
    return left, right


def music(seconds, rate):
    """A steady chord progression over a drone: never silent, loops end to start."""
    n = int(seconds * rate)
    chords = [(220.0, 277.18, 329.63), (196.0, 246.94, 293.66), (174.61, 220.0, 261.63), (196.0, 246.94, 329.63)]
    bar = n // len(chords)
    left, right = [0.0] * n, [0.0] * n
    for i in range(n):
        t = i / rate
        chord = chords[min(len(chords) - 1, i // bar)]
        d = 0.12 * math.sin(TAU * 110.0 * t)
        v = sum(math.sin(TAU * f * t) for f in chord) * 0.09
        left[i] = d + v * 1.1
        right[i] = d + v * 0.9
    return left, right


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(23)
    for name, samples in effects(rng).items():
        write_wave(os.path.join(out, name + '.wav'), samples, 22050, 1)
    for name, variants in steps(rng).items():
        for v, samples in enumerate(variants):
            write_wave(os.path.join(out, '%s%d.wav' % (name, v + 1)), samples, 22050, 1)
    # Later additions draw from their own generator, so the sounds made
    # before them stay as they were.
    extra = random.Random(41)
    write_wave(os.path.join(out, 'FireCrackle.wav'), crackle(extra, 3.0), 22050, 1)
    write_wave(os.path.join(out, 'BlockPlace.wav'),
               mix(tone(110, 0.18, amp=0.5, decay=20), noise(0.1, extra, amp=0.45, decay=35, smooth=0.55)), 22050, 1)
    write_wave(os.path.join(out, 'BlockRemove.wav'),
               mix(noise(0.28, extra, amp=0.6, decay=14, smooth=0.7), tone(80, 0.2, amp=0.3, decay=14)), 22050, 1)
    for v in range(2):
        write_wave(os.path.join(out, 'StepGravel%d.wav' % (v + 1)),
                   noise(0.16, extra, amp=0.55, attack=0.004, decay=38 + 4 * v, smooth=0.45), 22050, 1)

    # Stereo tracks. Intro and spawn are short; ambience loops of six seconds
    # decode whole; the music is long enough to stream.
    intro_l = concat(tone(220, 2.5, rate=22050, amp=0.3, attack=0.3, decay=1.2),
                     tone(330, 1.5, rate=22050, amp=0.3, attack=0.05, decay=2.0))
    intro_r = concat(tone(277.18, 2.5, rate=22050, amp=0.3, attack=0.3, decay=1.2),
                     tone(440, 1.5, rate=22050, amp=0.3, attack=0.05, decay=2.0))
    write_ogg(os.path.join(out, 'GameIntro.ogg'), intro_l, intro_r, 22050)
    spawn = tone(523.25, 1.5, rate=22050, amp=0.35, attack=0.02, decay=2.5, sweep=0.5)
    write_ogg(os.path.join(out, 'Spawn.ogg'), spawn, spawn, 22050)
    death = concat(tone(330, 0.6, rate=22050, amp=0.35, decay=3.0, sweep=-0.2),
                   tone(220, 1.4, rate=22050, amp=0.35, decay=2.0, sweep=-0.3))
    write_ogg(os.path.join(out, 'Death.ogg'), death, death, 22050)
    for name, kind in [('CaveAmbientDay', 'cave'), ('CaveAmbientNight', 'cave'), ('Birdsong', 'birds'),
                       ('Crickets', 'night'), ('Owls', 'night'), ('DesertWind', 'wind'), ('DesertNight', 'night'),
                       ('MountainWind', 'wind'), ('MoorWind', 'wind'), ('Blizzard', 'wind')]:
        left, right = ambience(rng, kind, 6.0, 22050)
        write_ogg(os.path.join(out, name + '.ogg'), left, right, 22050)
    left, right = music(12.0, 44100)
    write_ogg(os.path.join(out, 'Music.ogg'), left, right, 44100)
    return 0


if __name__ == '__main__':
    sys.exit(main())
