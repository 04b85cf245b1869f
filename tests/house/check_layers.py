#!/usr/bin/env python3
"""The house rules the build cannot see by itself.

1. Includes follow the libraries: a file of library or program A includes
   headers of A, of the libraries A links (directly or not), or the interface
   headers (I*.h, Null*.h) of a library that does not itself use A; and no two
   libraries include each other, however indirectly. Every source file and
   header of Engine/, Platform/, Keepwatch/ and Fieldwright/, at any depth,
   belongs to a library or a program.
2. Some link lines hold none of the libraries their program must not need
   (read from the generated build.ninja): the servers' none of the client's,
   the network client's tests no terrain.
"""
import os
import re
import sys

source, layers_file, ninja_file = sys.argv[1:4]
failures = []

targets = {}  # name -> {'kind', 'folder', 'deps', 'files'}
for line in open(layers_file, encoding='utf-8'):
    line = line.rstrip('\n')
    if not line:
        continue
    name, kind, folder, deps, files = line.split('|')
    targets[name] = {'kind': kind, 'folder': folder,
                     'deps': [d for d in deps.split(',') if d],
                     'files': [f for f in files.split(',') if f]}

def closure(name, seen=None):
    seen = set() if seen is None else seen
    for d in targets[name]['deps']:
        if d not in seen:
            seen.add(d)
            closure(d, seen)
    return seen

closures = {n: closure(n) for n in targets}
libraries = [n for n, t in targets.items() if t['kind'] in ('STATIC_LIBRARY', 'INTERFACE_LIBRARY')]

def inside(path, folder):
    return folder == '' or path.startswith(folder + '/')

# A file belongs to the targets that list it from their own folder (a
# program may compile a library's file; that file stays the library's).
owners = {}
for name, t in targets.items():
    for f in t['files']:
        if inside(f, t['folder']):
            owners.setdefault(f, set()).add(name)

def lowest(names):
    """The one of the names that all the others are built on."""
    for n in sorted(names):
        if all(n == m or n in closures[m] for m in names):
            return n
    return None

def owner_of(path):
    """The target a file of the tree belongs to, or None."""
    if path in owners or path.endswith('.cpp'):
        found = owners.get(path, set())
        return lowest(found) if found else None
    stem = os.path.splitext(path)[0] + '.cpp'
    if stem in owners:
        return lowest(owners[stem])
    # A header without a source of its own: the folder's lowest target.
    folder = os.path.dirname(path)
    found = set()
    for f, names in owners.items():
        if f.endswith('.cpp') and os.path.dirname(f) == folder:
            found |= names
    return lowest(found) if found else None

def resolve(included):
    for base in ('Engine', ''):
        path = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(os.path.join(source, path)):
            return path
    return None

files = []
for top in ('Engine', 'Platform', 'Keepwatch', 'Fieldwright'):
    for root, dirs, names in os.walk(os.path.join(source, top)):
        dirs.sort()
        for entry in sorted(names):
            if entry.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(root, entry), source))

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
uses = {n: set() for n in targets}
for path in files:
    name = owner_of(path)
    if name is None:
        failures.append(f'{path} belongs to no library or program')
        continue
    text = open(os.path.join(source, path), encoding='utf-8').read()
    for included in include.findall(text):
        target = resolve(included)
        other = owner_of(target) if target else None
        if other is None or other == name:
            continue
        if os.path.splitext(target)[0] + '.cpp' in targets[name]['files']:
            continue  # the program compiles that source itself
        uses[name].add(other)
        interface = re.match(r'(I[A-Z]|Null)', os.path.basename(included)) is not None
        if other not in closures[name] and not (interface and other in libraries):
            failures.append(f'{path} includes {included}, but {name} does not link {other}')
        if name in closures[other]:
            failures.append(f'{path} includes {included}: {other} is built on {name}')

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
for n in sorted(targets):
    if n not in state:
        visit(n, [])

# Link lines: what each program must not link.
client_libs = ['engine_terrain', 'engine_generation', 'engine_client', 'engine_render', 'engine_ui',
               'engine_gameplay', 'engine_scripting', 'engine_session', 'engine_states', 'engine_models',
               'engine_sound', 'engine_environment', 'platform_window', 'platform_gl', 'platform_hlsl',
               'platform_sound']
client_outside = ['Bullet', 'tbb', 'lua', 'libGL', 'libEGL', 'SDL2', 'glslang', 'spirv-cross', 'openal']
terrain_libs = ['engine_terrain', 'engine_generation']
terrain_outside = ['Bullet', 'tbb']
forbidden = {
    'Keepwatch': (client_libs, client_outside, 'only the client uses'),
    'client_tests': (terrain_libs, terrain_outside, 'the network client does not need'),
}
ninja = open(ninja_file, encoding='utf-8').read()
for program, (libs, outside, why) in forbidden.items():
    m = re.search(r'^build bin/' + re.escape(program) + r': (.*?)(?=^build )', ninja, re.M | re.S)
    if not m:
        failures.append(f'no link rule for {program} in build.ninja')
        continue
    rule = m.group(1)
    for lib in libs:
        if re.search(r'\blib' + lib + r'\.a\b', rule):
            failures.append(f'{program} links {lib}, which {why}')
    for lib in outside:
        if re.search(r'(-l|/lib)' + re.escape(lib), rule, re.I):
            failures.append(f'{program} links {lib}, which {why}')

for f in failures:
    print(f)
print(f'{len(targets)} libraries and programs, {len(files)} files checked; {len(failures)} problems')
sys.exit(1 if failures else 0)
