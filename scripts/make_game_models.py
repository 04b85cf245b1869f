#!/usr/bin/env python3
"""Writes the game's own low-poly models under Assets/Models: a humanoid
("seedling") with its skeleton and clips, the wisp, two animals (hare and
stag) that stand, walk and run, first-person hands with fingers (and two blend
shapes, broad and slender, that the skin palette blends), the
held tools and weapon (skinned, one bone) and the static props (OBJ): furniture,
stations, fire, the workbench tools and sword with their worn and cracked
states, and the nature the world generator scatters with its tiling textures
(Textures/Nature: bark, leaves, needles, stone, cactus).

    scripts/make_game_models.py [Assets folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_environment_content import write_png, write_tga  # noqa: E402
from make_model_fixtures import Arr, Rec, Scene, obj_name, write_binary  # noqa: E402
from make_terrain_textures import SIZE as TEXTURE_SIZE, fractal, lattice, value_noise  # noqa: E402

FPS = 30.0

# name, parent, rest offset from the parent, box (half sizes), box centre from the joint
# and optionally the box's material: the importer numbers a mesh's materials in
# the order they first appear, so the boxes are written in material order and
# the materials a mesh uses run from 0 without gaps (the skinned shader's
# colours for untextured meshes: 0 tan, 1 cream, 2 brown, 3 green, 4 dark grey)
HUMANOID = [
    ("Hips", None, (0, 0.95, 0), (0.17, 0.1, 0.1), (0, 0, 0), 3),
    ("Spine", "Hips", (0, 0.1, 0), (0.16, 0.15, 0.09), (0, 0.15, 0), 3),
    ("Chest", "Spine", (0, 0.3, 0), (0.19, 0.12, 0.1), (0, 0.1, 0), 3),
    ("Head", "Chest", (0, 0.25, 0), (0.11, 0.12, 0.11), (0, 0.12, 0), 0),
    ("ArmL", "Chest", (0.24, 0.18, 0), (0.05, 0.28, 0.05), (0, -0.28, 0), 0),
    ("HandL", "ArmL", (0, -0.56, 0), (0.045, 0.07, 0.03), (0, -0.07, 0), 1),
    ("ArmR", "Chest", (-0.24, 0.18, 0), (0.05, 0.28, 0.05), (0, -0.28, 0), 0),
    ("HandR", "ArmR", (0, -0.56, 0), (0.045, 0.07, 0.03), (0, -0.07, 0), 1),
    # Where held items attach, in the palm (its box hides inside the hand).
    ("Bn_Tool01", "HandR", (0, -0.1, 0.02), (0.004, 0.004, 0.004), (0, 0, 0), 1),
    ("LegL", "Hips", (0.09, -0.08, 0), (0.07, 0.42, 0.07), (0, -0.42, 0), 2),
    ("FootL", "LegL", (0, -0.84, 0), (0.06, 0.03, 0.11), (0, -0.03, 0.05), 4),
    ("LegR", "Hips", (-0.09, -0.08, 0), (0.07, 0.42, 0.07), (0, -0.42, 0), 2),
    ("FootR", "LegR", (0, -0.84, 0), (0.06, 0.03, 0.11), (0, -0.03, 0.05), 4),
]

# Both animals face +z like the humanoid, feet at the origin's height.
HARE = [
    ("Body", None, (0, 0.35, 0), (0.14, 0.13, 0.25), (0, 0, 0), 0),
    ("Head", "Body", (0, 0.12, 0.25), (0.09, 0.09, 0.11), (0, 0.04, 0.06), 0),
    ("EarL", "Head", (0.04, 0.12, 0.02), (0.025, 0.14, 0.015), (0, 0.14, 0), 1),
    ("EarR", "Head", (-0.04, 0.12, 0.02), (0.025, 0.14, 0.015), (0, 0.14, 0), 1),
    ("LegFL", "Body", (0.08, -0.08, 0.17), (0.03, 0.13, 0.03), (0, -0.13, 0), 0),
    ("LegFR", "Body", (-0.08, -0.08, 0.17), (0.03, 0.13, 0.03), (0, -0.13, 0), 0),
    ("LegBL", "Body", (0.09, -0.06, -0.17), (0.04, 0.14, 0.09), (0, -0.12, 0.02), 0),
    ("LegBR", "Body", (-0.09, -0.06, -0.17), (0.04, 0.14, 0.09), (0, -0.12, 0.02), 0),
    ("Tail", "Body", (0, 0.05, -0.26), (0.05, 0.05, 0.05), (0, 0, -0.03), 1),
]

STAG = [
    ("Body", None, (0, 0.95, 0), (0.22, 0.25, 0.55), (0, 0, 0), 0),
    ("Neck", "Body", (0, 0.15, 0.45), (0.1, 0.25, 0.1), (0, 0.2, 0.05), 0),
    ("Head", "Neck", (0, 0.42, 0.1), (0.09, 0.1, 0.18), (0, 0, 0.1), 0),
    ("AntlerL", "Head", (0.06, 0.1, 0), (0.02, 0.25, 0.02), (0.05, 0.22, 0), 1),
    ("AntlerR", "Head", (-0.06, 0.1, 0), (0.02, 0.25, 0.02), (-0.05, 0.22, 0), 1),
    ("LegFL", "Body", (0.14, -0.2, 0.42), (0.045, 0.37, 0.045), (0, -0.37, 0), 2),
    ("LegFR", "Body", (-0.14, -0.2, 0.42), (0.045, 0.37, 0.045), (0, -0.37, 0), 2),
    ("LegBL", "Body", (0.14, -0.2, -0.42), (0.045, 0.37, 0.045), (0, -0.37, 0), 2),
    ("LegBR", "Body", (-0.14, -0.2, -0.42), (0.045, 0.37, 0.045), (0, -0.37, 0), 2),
    ("Tail", "Body", (0, 0.15, -0.55), (0.04, 0.08, 0.03), (0, -0.06, -0.02), 1),
]

def hand(side, x):
    """A forearm, a palm, four fingers and a thumb on the inner side (x is
    where the forearm starts: +x the left arm, -x the right)."""
    inner = -1 if x > 0 else 1
    bones = [
        ("Forearm" + side, "HandsRoot", (x, -0.2, 0.3), (0.04, 0.035, 0.18), (0, 0, 0.18)),
        ("Hand" + side, "Forearm" + side, (0, 0, 0.36), (0.045, 0.018, 0.045), (0, 0, 0.045)),
    ]
    # Fingers from the knuckles, the middle one longest; each its own bone.
    for name, across, half_length in (("Index", 0.03, 0.03), ("Middle", 0.01, 0.034), ("Ring", -0.01, 0.031),
                                      ("Pinky", -0.03, 0.024)):
        bones.append((name + side, "Hand" + side, (across * inner, 0, 0.09), (0.0085, 0.009, half_length),
                      (0, 0, half_length)))
    bones.append(("Thumb" + side, "Hand" + side, (0.05 * inner, -0.005, 0.02), (0.01, 0.01, 0.025),
                  (0.005 * inner, 0, 0.025)))
    return bones


HANDS = [("HandsRoot", None, (0, 0, 0), (0.01, 0.01, 0.01), (0, 0, 0))] + hand("L", 0.2) + hand("R", -0.2) + [
    ("Bn_Tool01", "HandR", (0, 0, 0.06), (0.004, 0.004, 0.004), (0, 0, 0)),
]

def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def box_geometry(centre, half, first_uv):
    """24 control points (4 per face, so each face has its own normal), 6 quads."""
    cx, cy, cz = centre
    hx, hy, hz = half
    faces = [((1, 0, 0), (0, 1, 0)), ((-1, 0, 0), (0, 1, 0)), ((0, 1, 0), (0, 0, 1)),
             ((0, -1, 0), (0, 0, 1)), ((0, 0, 1), (0, 1, 0)), ((0, 0, -1), (0, 1, 0))]
    points, polygons, normals, uv_index = [], [], [], []
    for n, up in faces:
        right = (up[1] * n[2] - up[2] * n[1], up[2] * n[0] - up[0] * n[2], up[0] * n[1] - up[1] * n[0])
        base = len(points)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple(c + h * (nn + su * r + sv * u) for c, h, nn, r, u in zip((cx, cy, cz), (hx, hy, hz), n, right, up))
            points.append(p)
        polygons.append([base, base + 1, base + 2, base + 3])
        normals += [n] * 4
        uv_index += [first_uv, first_uv + 1, first_uv + 2, first_uv + 3]
    return points, polygons, normals, uv_index


def rig(bones):
    """Global rest positions by bone name."""
    rest = {}
    for name, parent, offset, *_ in bones:
        rest[name] = add(rest[parent], offset) if parent else offset
    return rest


def boxes_of(bones, widen=1.0):
    """Every bone's box as one list of faces; widen scales each box in x and
    y about its centre (the hands' boxes lie along z)."""
    rest = rig(bones)
    points, polygons, normals, uv_index = [], [], [], []
    for bone in bones:
        name, _, _, half, centre = bone[:5]
        p, q, n, u = box_geometry(add(rest[name], centre), (half[0] * widen, half[1] * widen, half[2]), 0)
        base = len(points)
        points += p
        polygons += [[base + i for i in poly] for poly in q]
        normals += n
        uv_index += u
    return points, polygons, normals, uv_index


def add_palettes(s, geometry, bones, mesh_name, shapes):
    """One blend-shape channel per (suffix, widen): its target is a mesh of
    the file named mesh_name + suffix, the boxes widened by that factor."""
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    blend = s.new_id()
    s.objects.add(Rec("Deformer", blend, obj_name(mesh_name, "Deformer"), "BlendShape"))
    s.link(blend, geometry)
    for suffix, widen in shapes:
        target = mesh_name + suffix
        points, polygons, normals, uv_index = boxes_of(bones, widen)
        s.mesh(target, s.model(target, "Mesh"), points, polygons, uvs, uv_index, normals)
        channel = s.new_id()
        c = s.objects.add(Rec("Deformer", channel, obj_name(target + "Channel", "SubDeformer"), "BlendShapeChannel"))
        c.add(Rec("FullWeights", Arr("d", [100.0])))
        s.link(channel, blend)
        shape = s.new_id()
        s.objects.add(Rec("Geometry", shape, obj_name(target, "Geometry"), "Shape"))
        s.link(shape, channel)


HAND_PALETTES = [("Broad", 1.25), ("Slender", 0.8)]


def skinned_model(bones, mesh_name, palettes=None):
    s = Scene()
    ids = {}
    for name, parent, offset, *_ in bones:
        ids[name] = s.model(name, "LimbNode", ids[parent] if parent else 0, offset)
    rest = rig(bones)
    body = s.model(mesh_name, "Mesh")
    points, polygons, normals, uv_index, clusters, materials = [], [], [], [], [], []
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    def material(bone):
        return bone[5] if len(bone) > 5 else 0
    used = sorted({material(b) for b in bones})
    assert used == list(range(len(used))), "materials must run from 0 without gaps"
    for bone in sorted(bones, key=material):
        name, _, _, half, centre = bone[:5]
        p, q, n, u = box_geometry(add(rest[name], centre), half, 0)
        base = len(points)
        points += p
        polygons += [[base + i for i in poly] for poly in q]
        materials += [material(bone)] * len(q)
        normals += n
        uv_index += u
        clusters.append((ids[name], list(range(base, base + len(p))), [1.0] * len(p), rest[name]))
    g = s.mesh(mesh_name, body, points, polygons, uvs, uv_index, normals,
               materials if any(materials) else None)
    s.skin(g, clusters)
    if palettes:
        add_palettes(s, g, bones, mesh_name, palettes)
    return s, ids


def add_clip(s, ids, bones, clip_name, seconds, pose):
    """pose(bone, t) -> (rotation degrees xyz, extra translation xyz)."""
    layer = s.stack("Take 001", clip_name)
    frames = int(round(seconds * FPS)) + 1
    for name, _, offset, *_ in bones:
        keys = [pose(name, f / FPS) for f in range(frames)]
        rot = {axis: [(f / FPS, float(k[0][i])) for f, k in enumerate(keys)] for i, axis in enumerate(("d|X", "d|Y", "d|Z"))}
        pos = {axis: [(f / FPS, float(offset[i] + k[1][i])) for f, k in enumerate(keys)]
               for i, axis in enumerate(("d|X", "d|Y", "d|Z"))}
        s.curve(layer, ids[name], "Lcl Rotation", rot)
        s.curve(layer, ids[name], "Lcl Translation", pos)


def still(bone, t):
    return (0, 0, 0), (0, 0, 0)


def keyed(t, keys):
    """A value eased between (time, value) keys, held before the first key
    and after the last."""
    if t <= keys[0][0]:
        return keys[0][1]
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if t <= t1:
            u = (t - t0) / (t1 - t0)
            return v0 + (v1 - v0) * u * u * (3 - 2 * u)
    return keys[-1][1]


def keyed_pose(tracks):
    """pose(bone, t) from keyed channels per bone: "rx", "ry", "rz" (degrees)
    and "tx", "ty", "tz" (metres added to the rest offset); others are 0."""
    def pose(b, t):
        channels = tracks.get(b, {})
        value = [keyed(t, channels[c]) if c in channels else 0 for c in ("rx", "ry", "rz", "tx", "ty", "tz")]
        return tuple(value[:3]), tuple(value[3:])
    return pose


def humanoid_clips():
    def idle(b, t):
        w = math.sin(t * math.pi)
        if b == "Chest":
            return (2 * w, 0, 0), (0, 0, 0)
        if b in ("ArmL", "ArmR"):
            return (0, 0, (3 if b == "ArmL" else -3) * w), (0, 0, 0)
        return (0, 0, 0), (0, 0.01 * w if b == "Hips" else 0, 0)

    # One stride a period: legs and the opposite arms swing, the hips bob
    # twice; running swings wider, faster and leans into it.
    def walk(direction, period=1.0, reach=30, bob=0.03, lean=0):
        def pose(b, t):
            phase = math.sin(t / period * 2 * math.pi)
            swing = reach * phase * direction
            if b == "LegL":
                return (swing, 0, 0), (0, 0, 0)
            if b == "LegR":
                return (-swing, 0, 0), (0, 0, 0)
            if b == "ArmL":
                return (-swing * 0.6, 0, 0), (0, 0, 0)
            if b == "ArmR":
                return (swing * 0.6, 0, 0), (0, 0, 0)
            if b == "Hips":
                return (0, 0, 0), (0, bob * abs(phase), 0)
            if b == "Spine":
                return (lean * direction, 0, 0), (0, 0, 0)
            return (0, 0, 0), (0, 0, 0)
        return pose

    def strafe(side, period=1.0, reach=20):
        def pose(b, t):
            phase = math.sin(t / period * 2 * math.pi)
            if b in ("LegL", "LegR"):
                return (0, 0, reach * phase * side * (1 if b == "LegL" else -1)), (0, 0, 0)
            return (0, 0, 0), (0, 0, 0)
        return pose

    def jump(stage):
        def pose(b, t):
            tuck = {"Up": 20, "Loop": 35, "Land": 10}[stage]
            if b in ("LegL", "LegR"):
                return (-tuck, 0, 0), (0, 0, 0)
            if b in ("ArmL", "ArmR"):
                return (0, 0, (60 if b == "ArmL" else -60)), (0, 0, 0)
            return (0, 0, 0), (0, 0, 0)
        return pose

    # The arm's x rotation: negative raises it forward, -180 straight up.
    vertical_swing = keyed_pose({
        "ArmR": {"rx": [(0, 0), (0.1, -165), (0.25, -40), (0.5, 0)]},
        "Chest": {"rx": [(0, 0), (0.1, -8), (0.25, 15), (0.5, 0)]},
    })
    horizontal_swing = keyed_pose({
        "ArmR": {"rx": [(0, 0), (0.1, -90), (0.35, -80), (0.5, 0)], "ry": [(0, 0), (0.1, -50), (0.25, 45), (0.5, 0)]},
        "Chest": {"ry": [(0, 0), (0.1, -25), (0.25, 30), (0.5, 0)]},
    })
    place = keyed_pose({
        "ArmR": {"rx": [(0, 0), (0.2, -70), (0.5, 0)]},
        "Chest": {"rx": [(0, 0), (0.2, 12), (0.5, 0)]},
    })
    bend = {"rx": [(0, 0), (0.3, 25), (0.7, 0)]}
    reach = {"rx": [(0, 0), (0.3, -45), (0.7, 0)]}
    pickup = keyed_pose({"Spine": bend, "Chest": bend, "ArmL": reach, "ArmR": reach})
    flinch = {"rx": [(0, 0), (0.1, -15), (0.4, 0)]}
    hurt = keyed_pose({
        "Chest": flinch, "Head": flinch,
        "ArmL": {"rz": [(0, 0), (0.1, 30), (0.4, 0)]},
        "ArmR": {"rz": [(0, 0), (0.1, -30), (0.4, 0)]},
    })
    # Falls backward onto the ground and stays there (the last frame is held).
    falling = [(0, 0), (0.2, 0.1), (0.9, 1), (1.2, 1)]
    def scaled(k):
        return [(t, v * k) for t, v in falling]
    death = keyed_pose({
        "Hips": {"rx": scaled(-85), "ty": scaled(-0.8)},
        "ArmL": {"rz": scaled(70)},
        "ArmR": {"rz": scaled(-70)},
        "Head": {"rx": scaled(-20)},
    })

    return {
        "Idle": (2.0, idle),
        "WalkForward": (1.0, walk(1)),
        "WalkBackward": (1.0, walk(-1)),
        "WalkLeft": (1.0, strafe(1)),
        "WalkRight": (1.0, strafe(-1)),
        "RunForward": (0.6, walk(1, 0.6, 45, 0.05, 10)),
        "RunBackward": (0.6, walk(-1, 0.6, 40, 0.05, 5)),
        "RunLeft": (0.6, strafe(1, 0.6, 30)),
        "RunRight": (0.6, strafe(-1, 0.6, 30)),
        "JumpUp": (0.5, jump("Up")),
        "JumpLoop": (1.0, jump("Loop")),
        "JumpLand": (0.3, jump("Land")),
        "ItemVSwing": (0.5, vertical_swing),
        "ItemHSwing": (0.5, horizontal_swing),
        "Place": (0.5, place),
        "Pickup": (0.7, pickup),
        "Hurt": (0.4, hurt),
        "Death": (1.2, death),
    }


def animal_idle(b, t):
    """Breathing, a look about, ears and tail twitching (two seconds, looped)."""
    w = math.sin(t * math.pi)
    if b == "Body":
        return (0, 0, 0), (0, 0.008 * w, 0)
    if b in ("Head", "Neck"):
        return (6 * w, 10 * math.sin(t * math.pi * 0.5), 0), (0, 0, 0)
    if b in ("EarL", "EarR", "Tail"):
        return (12 * math.sin(t * math.pi * 2), 0, 0), (0, 0, 0)
    return (0, 0, 0), (0, 0, 0)


def animal_gait(period, reach, bob):
    """Diagonal pairs of legs swing together (front left with back right),
    the body bobs twice a stride and the head nods with it; the hare's
    short legs take the hops as bob."""
    def pose(b, t):
        phase = math.sin(t / period * 2 * math.pi)
        if b in ("LegFL", "LegBR"):
            return (reach * phase, 0, 0), (0, 0, 0)
        if b in ("LegFR", "LegBL"):
            return (-reach * phase, 0, 0), (0, 0, 0)
        if b == "Body":
            return (0, 0, 0), (0, bob * abs(phase), 0)
        if b in ("Head", "Neck"):
            return (4 * abs(phase), 0, 0), (0, 0, 0)
        if b in ("EarL", "EarR", "Tail"):
            return (-10 * abs(phase), 0, 0), (0, 0, 0)
        return (0, 0, 0), (0, 0, 0)
    return pose


# Per animal: clip name -> (seconds, pose); one stride a clip, so it loops.
ANIMAL_CLIPS = {
    "hare": {"idle": (2.0, animal_idle), "walk": (0.6, animal_gait(0.6, 25, 0.04)),
             "run": (0.35, animal_gait(0.35, 45, 0.1))},
    "stag": {"idle": (2.0, animal_idle), "walk": (1.2, animal_gait(1.2, 20, 0.03)),
             "run": (0.6, animal_gait(0.6, 40, 0.08))},
}


FINGERS = ("Index", "Middle", "Ring", "Pinky")


def gripping(pose):
    """The right hand closes round what it holds, the left rests half open,
    whatever the clip does with the arms (an x rotation above 0 curls)."""
    def curled(b, t):
        (rx, ry, rz), moved = pose(b, t)
        if b[:-1] in FINGERS:
            rx += 80 if b.endswith("R") else 20
        elif b == "ThumbR":
            rx, ry = rx + 30, ry + 35
        elif b == "ThumbL":
            ry -= 15
        return (rx, ry, rz), moved
    return curled


def hands_clips():
    """The forearms lie along z; an x rotation below 0 lifts a hand. The
    swings strike a little after 0.1 s, where the player tests the hit."""
    def idle(b, t):
        return (2 * math.sin(t * math.pi), 0, 0), (0, 0.005 * math.sin(t * math.pi), 0)

    def walk(b, t):
        if b == "HandsRoot":
            step = math.sin(t / 0.8 * 2 * math.pi)
            return (0, 0, 0), (0.01 * step, 0.012 * abs(step), 0)
        return (0, 0, 0), (0, 0, 0)

    vertical_swing = keyed_pose({"ForearmR": {"rx": [(0, 0), (0.07, -60), (0.16, 30), (0.5, 0)]}})
    horizontal_swing = keyed_pose({"ForearmR": {"rx": [(0, 0), (0.07, -20), (0.3, -10), (0.5, 0)],
                                                "ry": [(0, 0), (0.07, -45), (0.18, 40), (0.5, 0)]}})
    place = keyed_pose({"ForearmR": {"rx": [(0, 0), (0.15, 20), (0.4, 0)], "tz": [(0, 0), (0.15, 0.1), (0.4, 0)]}})
    dip = {"rx": [(0, 0), (0.2, 35), (0.5, 0)], "ty": [(0, 0), (0.2, -0.1), (0.5, 0)]}
    pickup = keyed_pose({"ForearmL": dip, "ForearmR": dip})

    clips = {
        "Idle": (2.0, idle),
        "Walk": (0.8, walk),
        "ItemVSwing": (0.5, vertical_swing),
        "ItemHSwing": (0.5, horizontal_swing),
        "Place": (0.4, place),
        "Pickup": (0.5, pickup),
    }
    return {name: (seconds, gripping(pose)) for name, (seconds, pose) in clips.items()}


def item(name, parts):
    """A held item: one bone and boxes skinned to it."""
    bones = [("Item", None, (0, 0, 0), (0.01, 0.01, 0.01), (0, 0, 0))]
    s = Scene()
    bone = s.model("Item", "LimbNode")
    body = s.model(name, "Mesh")
    points, polygons, normals, uv_index = [], [], [], []
    for centre, half in parts:
        p, q, n, u = box_geometry(centre, half, 0)
        base = len(points)
        points += p
        polygons += [[base + i for i in poly] for poly in q]
        normals += n
        uv_index += u
    g = s.mesh(name, body, points, polygons, [(0, 0), (1, 0), (1, 1), (0, 1)], uv_index, normals)
    s.skin(g, [(bone, list(range(len(points))), [1.0] * len(points), (0, 0, 0))])
    add_clip(s, {"Item": bone}, bones, "Idle", 1.0, still)
    return s


def obj_boxes(parts):
    """Boxes as OBJ objects, one per part. Texture coordinates run in metres
    (TEXEL_METRES a repeat), so a tiling texture keeps its scale on a tall
    trunk as on a small rock."""
    lines, count = [], 0
    for name, centre, half in parts:
        lines.append("o " + name)
        p, q, n, _ = box_geometry(centre, half, 0)
        for v in p:
            lines.append("v %.4f %.4f %.4f" % v)
        for poly in q:
            width = math.dist(p[poly[0]], p[poly[1]]) / TEXEL_METRES
            height = math.dist(p[poly[1]], p[poly[2]]) / TEXEL_METRES
            for u, v in ((0, 0), (width, 0), (width, height), (0, height)):
                lines.append("vt %.4f %.4f" % (u, v))
        for v in n[::4]:
            lines.append("vn %g %g %g" % v)
        for f, poly in enumerate(q):
            vn = count // 24 * 6 + f + 1
            idx = [count + i + 1 for i in range(f * 4, f * 4 + 4)]  # one texture corner per vertex
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (idx[0], idx[0], vn, idx[1], idx[1], vn, idx[2], idx[2], vn))
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (idx[0], idx[0], vn, idx[2], idx[2], vn, idx[3], idx[3], vn))
        count += len(p)
    return ("\n".join(lines) + "\n").encode()


# The nature models' textures (Textures/Nature, named by their object
# definitions per part): 64x64, tiling, one metre a repeat.
TEXEL_METRES = 1.0


def stripes(seed, period):
    """Tiling noise across x only: grain that runs down a surface."""
    grid = lattice(period, seed)
    return lambda x: value_noise(x, 0, grid, period)


def shade(colour, factor):
    return tuple(c * factor for c in colour) + (255,)


def bark(seed):
    grain, n = stripes(seed, 32), fractal(seed + 1)

    def pixel(x, y):
        # Ridges waver a little down the trunk; furrows lie between them.
        g = grain((x + int(3 * n(x, y))) % TEXTURE_SIZE)
        if g < 0.35:
            return shade((50, 34, 22), 0.8 + 0.4 * n(x, y))
        return shade((106, 74, 46), (0.7 + 0.5 * g) * (0.85 + 0.3 * n(x, y)))
    return pixel


def leaves(seed, base, light, gap):
    n, m = fractal(seed), fractal(seed + 2)

    def pixel(x, y):
        v = n(x, y)
        if v < 0.4:
            return shade(gap, 0.8 + 0.5 * m(x, y))
        return shade(light if m(x, y) > 0.6 else base, 0.8 + 0.5 * (v - 0.4))
    return pixel


def needles(seed):
    n = fractal(seed)

    def pixel(x, y):
        f = 0.85 + 0.3 * n(x, y)
        if (2 * x + y) % 5 == 0:
            return shade((22, 52, 34), f)
        if (x + 3 * y) % 7 == 0:
            return shade((58, 104, 62), f)
        return shade((34, 76, 46), f)
    return pixel


def stone(seed):
    n, spots = fractal(seed), lattice(16, seed + 5)

    def pixel(x, y):
        if value_noise(x, y, spots, 16) > 0.8:
            return shade((82, 80, 76), 0.9 + 0.2 * n(x, y))
        return shade((132, 128, 120), 0.75 + 0.5 * n(x, y))
    return pixel


def cactus(seed):
    n = fractal(seed)

    def pixel(x, y):
        if x % 8 == 0 and y % 6 == 3:  # a spine on each rib
            return (224, 218, 172, 255)
        rib = 0.5 + 0.5 * math.cos(2 * math.pi * x / 8)
        return shade((64, 116, 56), (0.7 + 0.4 * rib) * (0.9 + 0.2 * n(x, y)))
    return pixel


def skin(seed):
    """The hands' diffuse: every box face maps the whole square, so a skin
    tone with a darker rim keeps the forearm and hand boxes apart."""
    n = fractal(seed)

    def pixel(x, y):
        rim = min(x, y, TEXTURE_SIZE - 1 - x, TEXTURE_SIZE - 1 - y)
        f = (0.9 + 0.2 * n(x, y)) * (0.7 if rim < 3 else 1.0)
        return shade((214, 168, 132), f)
    return pixel


NATURE_TEXTURES = {
    "bark": bark(41),
    "leaves": leaves(42, (58, 108, 36), (92, 142, 50), (26, 52, 20)),
    "needles": needles(43),
    "stone": stone(44),
    "cactus": cactus(45),
}


# Held tools and weapons as static props: handle along +y, head at the top.
HELD = {
    "Tools/pickaxe": [("handle", (0, 0.3, 0), (0.02, 0.3, 0.02)), ("head", (0, 0.58, 0), (0.2, 0.025, 0.02)),
                      ("tip", (0.22, 0.56, 0), (0.03, 0.02, 0.015))],
    "Tools/axe": [("handle", (0, 0.3, 0), (0.02, 0.3, 0.02)), ("blade", (0.07, 0.52, 0), (0.07, 0.07, 0.01)),
                  ("edge", (0.15, 0.52, 0), (0.01, 0.09, 0.008))],
    "Tools/shovel": [("handle", (0, 0.35, 0), (0.02, 0.35, 0.02)), ("blade", (0, 0.82, 0), (0.09, 0.12, 0.01)),
                     ("grip", (0, 0.02, 0), (0.06, 0.02, 0.02))],
    "Weapons/sword": [("blade", (0, 0.5, 0), (0.03, 0.35, 0.006)), ("guard", (0, 0.14, 0), (0.1, 0.015, 0.02)),
                      ("grip", (0, 0.06, 0), (0.018, 0.07, 0.018))],
}


def worn_sets():
    """Each held item new, worn (the last part gone) and cracked (the head split
    and the last part gone): same silhouette, fewer or shifted boxes."""
    out = {}
    for stem, parts in HELD.items():
        name = stem.split("/")[-1]
        coll = (name + "_coll", (0, 0.45, 0), (0.1, 0.45, 0.03))
        out[stem + ".obj"] = parts + [coll]
        out[stem + "_worn.obj"] = parts[:-1] + [coll]
        handle, (head, centre, half) = parts[0], parts[1]
        piece = (half[0] / 2, half[1], half[2])
        split = [(head + "_l", (centre[0] - piece[0] - 0.01, centre[1] - 0.01, centre[2]), piece),
                 (head + "_r", (centre[0] + piece[0] + 0.01, centre[1] + 0.01, centre[2]), piece)]
        out[stem + "_cracked.obj"] = [handle] + split + [coll]
    return out


def main():
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Assets")
    models = os.path.join(assets, "Models")
    out = {}
    base, ids = skinned_model(HUMANOID, "Body")
    out["Characters/seedling.fbx"] = base
    for name, (seconds, pose) in humanoid_clips().items():
        s, clip_ids = skinned_model(HUMANOID, "Body")
        add_clip(s, clip_ids, HUMANOID, name, seconds, pose)
        out["Characters/Animations/%s.fbx" % name] = s
    wisp = [("WispCore", None, (0, 1.0, 0), (0.15, 0.15, 0.15), (0, 0, 0))]
    w, wisp_ids = skinned_model(wisp, "Wisp")
    add_clip(w, wisp_ids, wisp, "Idle", 2.0, lambda b, t: ((0, 180 * t, 0), (0, 0.05 * math.sin(t * math.pi), 0)))
    out["Characters/wisp.fbx"] = w
    for animal, bones in (("hare", HARE), ("stag", STAG)):
        a, animal_ids = skinned_model(bones, "Body")
        out["Animals/%s.fbx" % animal] = a
        for clip, (seconds, pose) in ANIMAL_CLIPS[animal].items():
            c, clip_ids = skinned_model(bones, "Body")
            add_clip(c, clip_ids, bones, clip.capitalize(), seconds, pose)
            out["Animals/Animations/%s_%s.fbx" % (animal, clip)] = c
    h, hand_ids = skinned_model(HANDS, "Hands", HAND_PALETTES)
    out["Hands/hands.fbx"] = h
    for name, (seconds, pose) in hands_clips().items():
        s, clip_ids = skinned_model(HANDS, "Hands")
        add_clip(s, clip_ids, HANDS, name, seconds, pose)
        out["Hands/Animations/%s.fbx" % name] = s
    out["Tools/flint_hatchet.fbx"] = item("flint_hatchet", [((0, 0.25, 0), (0.02, 0.25, 0.02)),
                                                            ((0.05, 0.45, 0), (0.07, 0.04, 0.01))])
    out["Tools/stone_pick.fbx"] = item("stone_pick", [((0, 0.3, 0), (0.02, 0.3, 0.02)),
                                                      ((0, 0.58, 0), (0.18, 0.03, 0.02))])
    out["Weapons/greatclub.fbx"] = item("greatclub", [((0, 0.35, 0), (0.04, 0.35, 0.04)),
                                                      ((0, 0.75, 0), (0.08, 0.12, 0.08))])
    for rel, scene in out.items():
        path = os.path.join(models, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(write_binary(scene.records(7400), 7400, True))
    props = {
        "Blocks/block.obj": [("block", (0, 0.5, 0), (0.5, 0.5, 0.5)), ("block_coll", (0, 0.5, 0), (0.5, 0.5, 0.5))],
        "Furniture/lantern.obj": [("lantern", (0, 0.2, 0), (0.1, 0.2, 0.1)), ("lantern_coll", (0, 0.2, 0), (0.1, 0.2, 0.1))],
        "Furniture/stool.obj": [("seat", (0, 0.45, 0), (0.22, 0.03, 0.22)), ("leg", (0, 0.21, 0), (0.04, 0.21, 0.04)),
                                ("stool_coll", (0, 0.24, 0), (0.22, 0.24, 0.22))],
        "Stations/workbench.obj": [("top", (0, 0.85, 0), (0.75, 0.05, 0.4)), ("base", (0, 0.4, 0), (0.65, 0.4, 0.3)),
                                   ("workbench_coll", (0, 0.45, 0), (0.75, 0.45, 0.4))],
        "Stations/kiln.obj": [("kiln", (0, 0.6, 0), (0.6, 0.6, 0.6)), ("kiln_coll", (0, 0.6, 0), (0.6, 0.6, 0.6))],
        "Storage/barrel.obj": [("barrel", (0, 0.45, 0), (0.3, 0.45, 0.3)), ("barrel_coll", (0, 0.45, 0), (0.3, 0.45, 0.3))],
        "Storage/crate.obj": [("crate", (0, 0.4, 0), (0.4, 0.4, 0.4)), ("crate_coll", (0, 0.4, 0), (0.4, 0.4, 0.4))],
        "Stations/furnace.obj": [("body", (0, 0.55, 0), (0.7, 0.55, 0.6)), ("chimney", (0, 1.4, -0.3), (0.2, 0.3, 0.2)),
                                 ("mouth", (0, 0.45, 0.61), (0.25, 0.2, 0.01)),
                                 ("furnace_coll", (0, 0.85, 0), (0.7, 0.85, 0.6))],
        "Fire/torch.obj": [("stick", (0, 0.5, 0), (0.03, 0.5, 0.03)), ("head", (0, 1.05, 0), (0.06, 0.06, 0.06)),
                           ("torch_coll", (0, 0.55, 0), (0.06, 0.55, 0.06))],
        "Fire/campfire.obj": [("log_a", (0, 0.08, 0), (0.5, 0.08, 0.08)), ("log_b", (0, 0.2, 0), (0.08, 0.08, 0.5)),
                              ("stones", (0, 0.04, 0), (0.6, 0.04, 0.6)),
                              ("campfire_coll", (0, 0.14, 0), (0.6, 0.14, 0.6))],
        # What the world generator scatters over its biomes.
        "Nature/oak_tree.obj": [("trunk", (0, 1.5, 0), (0.25, 1.5, 0.25)), ("crown", (0, 3.6, 0), (1.4, 1.0, 1.4)),
                                ("crown_top", (0, 4.8, 0), (0.9, 0.4, 0.9)),
                                ("oak_tree_coll", (0, 1.5, 0), (0.3, 1.5, 0.3))],
        "Nature/pine_tree.obj": [("trunk", (0, 1.5, 0), (0.2, 1.5, 0.2)), ("tier_a", (0, 2.4, 0), (1.2, 0.4, 1.2)),
                                 ("tier_b", (0, 3.3, 0), (0.85, 0.4, 0.85)), ("tier_c", (0, 4.1, 0), (0.5, 0.4, 0.5)),
                                 ("pine_tree_coll", (0, 1.5, 0), (0.25, 1.5, 0.25))],
        "Nature/boulder.obj": [("rock", (0, 0.6, 0), (0.9, 0.6, 0.8)), ("cap", (0.1, 1.3, 0), (0.5, 0.15, 0.5)),
                               ("boulder_coll", (0, 0.7, 0), (0.9, 0.7, 0.8))],
        "Nature/small_rock.obj": [("rock", (0, 0.2, 0), (0.35, 0.2, 0.3)),
                                  ("small_rock_coll", (0, 0.2, 0), (0.35, 0.2, 0.3))],
        "Nature/shrub.obj": [("bush", (0, 0.35, 0), (0.5, 0.35, 0.45)), ("top", (0.05, 0.75, 0), (0.3, 0.1, 0.3)),
                             ("shrub_coll", (0, 0.35, 0), (0.5, 0.35, 0.45))],
        "Nature/cactus.obj": [("stem", (0, 1.2, 0), (0.2, 1.2, 0.2)), ("arm", (0.4, 1.4, 0), (0.2, 0.08, 0.08)),
                              ("arm_up", (0.55, 1.7, 0), (0.08, 0.3, 0.08)),
                              ("cactus_coll", (0, 1.2, 0), (0.25, 1.2, 0.25))],
    }
    props.update(worn_sets())
    for rel, parts in props.items():
        path = os.path.join(models, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(obj_boxes(parts))
    for name, pixel in NATURE_TEXTURES.items():
        write_tga(os.path.join(assets, "Textures", "Nature", name + ".tga"), TEXTURE_SIZE, TEXTURE_SIZE, pixel)
    write_png(os.path.join(models, "Hands", "hands_diffuse.png"), TEXTURE_SIZE, TEXTURE_SIZE, skin(46))


if __name__ == "__main__":
    main()
