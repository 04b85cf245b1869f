#!/usr/bin/env python3
"""The house rules the build cannot see by itself.

1. Includes follow the libraries: a file of library A includes headers of A,
   of the libraries A links (directly or not), or the interface headers
   (I*.h, Null*.h) of a library that does not itself use A; and no two
   libraries include each other, however indirectly.
2. The servers' link lines hold no client library and none of the client's
   outside libraries (read from the generated build.ninja).
"""
import os
import re
import sys

source, layers_file, ninja_file = sys.argv[1:4]
failures = []

libs = {}  # name -> (folder as included, direct deps)
for line in open(layers_file, encoding='utf-8'):
    line = line.strip()
    if not line:
        continue
    name, folder, deps = line.split('|')
    folder = folder[3:] if folder.startswith('../') else folder
    libs[name] = (folder, [d for d in deps.split(',') if d])

def closure(name, seen=None):
    seen = set() if seen is None else seen
    for d in libs.get(name, ('', []))[1]:
        if d not in seen:
            seen.add(d)
            closure(d, seen)
    return seen

closures = {n: closure(n) for n in libs}
# Longest folder first, so "network/common/X.h" is not taken for "network".
by_folder = sorted(((f, n) for n, (f, _) in libs.items()), key=lambda p: -len(p[0]))

def owner(path):
    for folder, name in by_folder:
        if path.startswith(folder + '/') and '/' not in path[len(folder) + 1:]:
            return name
    return None

def root_of(folder):
    return os.path.join(source, folder) if folder.startswith(('Keepwatch', 'Fieldwright')) \
        else os.path.join(source, 'Engine', folder)

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
uses = {n: set() for n in libs}
for name, (folder, _) in libs.items():
    root = root_of(folder)
    for entry in sorted(os.listdir(root)):
        if not entry.endswith(('.h', '.cpp')):
            continue
        text = open(os.path.join(root, entry), encoding='utf-8').read()
        for path in include.findall(text):
            other = owner(path)
            if other is None or other == name:
                continue
            uses[name].add(other)
            header = os.path.basename(path)
            interface = re.match(r'(I[A-Z]|Null)', header) is not None
            if other not in closures[name] and not interface:
                failures.append(f'{folder}/{entry} includes {path}, but {name} does not link {other}')
            if name in closures[other]:
                failures.append(f'{folder}/{entry} includes {path}: {other} is built on {name}')

# Cycles in the include graph between libraries.
state = {}
def visit(n, trail):
    state[n] = 1
    for m in sorted(uses[n]):
        if state.get(m) == 1:
            failures.append('libraries include each other: ' + ' -> '.join(trail + [n, m]))
        elif m not in state:
            visit(m, trail + [n])
    state[n] = 2
for n in sorted(libs):
    if n not in state:
        visit(n, [])

# The servers' link lines.
client_libs = ['engine_terrain', 'engine_generation', 'engine_client', 'engine_render', 'engine_ui',
               'engine_gameplay', 'engine_scripting', 'engine_states', 'engine_models', 'engine_sound',
               'engine_environment', 'platform_window', 'platform_gl']
client_outside = ['Bullet', 'tbb', 'lua', 'libGL', 'libEGL', 'SDL2', 'glslang', 'spirv-cross', 'openal']
ninja = open(ninja_file, encoding='utf-8').read()
for program in ('Keepwatch',):
    m = re.search(r'^build bin/' + program + r': (.*?)(?=^build )', ninja, re.M | re.S)
    if not m:
        failures.append(f'no link rule for {program} in build.ninja')
        continue
    rule = m.group(1)
    for lib in client_libs:
        if re.search(r'\blib' + lib + r'\.a\b', rule):
            failures.append(f'{program} links the client library {lib}')
    for lib in client_outside:
        if re.search(r'(-l|/lib)' + re.escape(lib), rule, re.I):
            failures.append(f'{program} links {lib}, which only the client uses')

for f in failures:
    print(f)
print(f'{len(libs)} libraries checked; {len(failures)} problems')
sys.exit(1 if failures else 0)
