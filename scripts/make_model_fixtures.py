#!/usr/bin/env python3
"""Writes the small model files the model tests read: FBX in ASCII and in
binary (32- and 64-bit record headers, zlib-compressed arrays), and an OBJ
static mesh with collision, pivot and attachment parts.

    scripts/make_model_fixtures.py [output folder]   (default tests/models/fixtures)
"""
import math
import os
import struct
import sys
import zlib

TICKS = 46186158000


class Arr:
    """An array value: kind 'd', 'f', 'i' or 'l'."""

    def __init__(self, kind, items):
        self.kind, self.items = kind, list(items)


class Rec:
    def __init__(self, name, *values, children=None):
        self.name, self.values, self.children = name, list(values), list(children or [])

    def add(self, rec):
        self.children.append(rec)
        return rec


def obj_name(name, cls):
    return (name, cls)  # "Name\0\1Class" in binary, "Class::Name" in ASCII


# ---------------------------------------------------------------- writers

def ascii_value(v):
    if isinstance(v, tuple):
        return '"%s::%s"' % (v[1], v[0])
    if isinstance(v, str):
        return '"%s"' % v
    if isinstance(v, float):
        return repr(v)
    return str(v)


def write_ascii(recs, version):
    out = ["; FBX %d.%d.0 project file\n" % (version // 1000, version % 1000 // 100)]

    def rec(r, depth):
        pad = "\t" * depth
        if len(r.values) == 1 and isinstance(r.values[0], Arr):
            a = r.values[0]
            items = ",".join(repr(float(x)) if a.kind in "df" else str(int(x)) for x in a.items)
            out.append("%s%s: *%d {\n%s\ta: %s\n%s}\n" % (pad, r.name, len(a.items), pad, items, pad))
            return
        line = "%s%s: %s" % (pad, r.name, ", ".join(ascii_value(v) for v in r.values))
        if r.children:
            out.append(line + " {\n")
            for c in r.children:
                rec(c, depth + 1)
            out.append(pad + "}\n")
        else:
            out.append(line + "\n")

    for r in recs:
        rec(r, 0)
    return "".join(out).encode()


def bin_value(v, compress):
    if isinstance(v, tuple):
        s = v[0].encode() + b"\x00\x01" + v[1].encode()
        return b"S" + struct.pack("<I", len(s)) + s
    if isinstance(v, str):
        s = v.encode()
        return b"S" + struct.pack("<I", len(s)) + s
    if isinstance(v, bool):
        return b"C" + struct.pack("<B", int(v))
    if isinstance(v, float):
        return b"D" + struct.pack("<d", v)
    if isinstance(v, int):
        if -2**31 <= v < 2**31:
            return b"I" + struct.pack("<i", v)
        return b"L" + struct.pack("<q", v)
    if isinstance(v, Arr):
        fmt = {"d": "d", "f": "f", "i": "i", "l": "q"}[v.kind]
        data = struct.pack("<%d%s" % (len(v.items), fmt), *v.items)
        if compress:
            packed = zlib.compress(data)
            return v.kind.encode() + struct.pack("<III", len(v.items), 1, len(packed)) + packed
        return v.kind.encode() + struct.pack("<III", len(v.items), 0, len(data)) + data
    raise TypeError(v)


def write_binary(recs, version, compress):
    wide = version >= 7500
    head = "<QQQB" if wide else "<IIIB"
    null = b"\x00" * (25 if wide else 13)

    def rec(r, offset):
        values = b"".join(bin_value(v, compress) for v in r.values)
        name = r.name.encode()
        header_len = struct.calcsize(head) + len(name)
        body = b""
        pos = offset + header_len + len(values)
        for c in r.children:
            b = rec(c, pos)
            body += b
            pos += len(b)
        if r.children:
            body += null
        end = offset + header_len + len(values) + len(body)
        return struct.pack(head, end, len(r.values), len(values), len(name)) + name + values + body

    out = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", version)
    for r in recs:
        out += rec(r, len(out))
    out += null
    return out + b"\x00" * 16  # footer


# ---------------------------------------------------------------- scenes

class Scene:
    def __init__(self):
        self.objects = Rec("Objects")
        self.connections = Rec("Connections")
        self.next_id = 1000

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def link(self, child, parent, prop=None):
        if prop:
            self.connections.add(Rec("C", "OP", child, parent, prop))
        else:
            self.connections.add(Rec("C", "OO", child, parent))

    def model(self, name, cls, parent=0, translation=(0, 0, 0), visibility=1.0):
        i = self.new_id()
        m = self.objects.add(Rec("Model", i, obj_name(name, "Model"), cls))
        p = m.add(Rec("Properties70"))
        p.add(Rec("P", "Lcl Translation", "Lcl Translation", "", "A", *[float(x) for x in translation]))
        p.add(Rec("P", "Visibility", "Visibility", "", "A", float(visibility)))
        self.link(i, parent)
        return i

    def mesh(self, name, model, points, polygons, uvs, uv_index, normals=None, materials=None):
        i = self.new_id()
        g = self.objects.add(Rec("Geometry", i, obj_name(name, "Geometry"), "Mesh"))
        g.add(Rec("Vertices", Arr("d", [float(c) for p in points for c in p])))
        flat = []
        for poly in polygons:
            flat += poly[:-1] + [~poly[-1]]
        g.add(Rec("PolygonVertexIndex", Arr("i", flat)))
        corners = sum(len(p) for p in polygons)
        n = g.add(Rec("LayerElementNormal", 0))
        n.add(Rec("MappingInformationType", "ByPolygonVertex"))
        n.add(Rec("ReferenceInformationType", "Direct"))
        normals = normals or [(0.0, 0.0, 1.0)] * corners
        n.add(Rec("Normals", Arr("d", [float(c) for v in normals for c in v])))
        u = g.add(Rec("LayerElementUV", 0))
        u.add(Rec("MappingInformationType", "ByPolygonVertex"))
        u.add(Rec("ReferenceInformationType", "IndexToDirect"))
        u.add(Rec("UV", Arr("d", [float(c) for v in uvs for c in v])))
        u.add(Rec("UVIndex", Arr("i", uv_index)))
        if materials is not None:
            m = g.add(Rec("LayerElementMaterial", 0))
            m.add(Rec("MappingInformationType", "ByPolygon"))
            m.add(Rec("ReferenceInformationType", "IndexToDirect"))
            m.add(Rec("Materials", Arr("i", materials)))
        self.link(i, model)
        return i

    def skin(self, geometry, clusters):
        s = self.new_id()
        self.objects.add(Rec("Deformer", s, obj_name("Skin", "Deformer"), "Skin"))
        self.link(s, geometry)
        for bone, indices, weights, link_translation in clusters:
            c = self.new_id()
            r = self.objects.add(Rec("Deformer", c, obj_name("Cluster " + str(bone), "SubDeformer"), "Cluster"))
            r.add(Rec("Indexes", Arr("i", indices)))
            r.add(Rec("Weights", Arr("d", weights)))
            ident = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
            r.add(Rec("Transform", Arr("d", ident)))
            tl = list(ident)
            tl[12:15] = [float(x) for x in link_translation]
            r.add(Rec("TransformLink", Arr("d", tl)))
            self.link(c, s)
            self.link(bone, c)

    def stack(self, stack_name, layer_name):
        s = self.new_id()
        self.objects.add(Rec("AnimationStack", s, obj_name(stack_name, "AnimStack"), ""))
        layer = self.new_id()
        self.objects.add(Rec("AnimationLayer", layer, obj_name(layer_name, "AnimLayer"), ""))
        self.link(layer, s)
        return layer

    def curve(self, layer, target, prop, channels):
        """channels: {"d|X": [(seconds, value), ...]}"""
        node = self.new_id()
        self.objects.add(Rec("AnimationCurveNode", node, obj_name(prop, "AnimCurveNode"), ""))
        self.link(node, layer)
        self.link(node, target, prop)
        for channel, keys in channels.items():
            c = self.new_id()
            r = self.objects.add(Rec("AnimationCurve", c, obj_name("", "AnimCurve"), ""))
            r.add(Rec("KeyTime", Arr("l", [int(round(t * TICKS)) for t, _ in keys])))
            r.add(Rec("KeyValueFloat", Arr("f", [v for _, v in keys])))
            self.link(c, node, channel)

    def records(self, version, frame=None):
        header = Rec("FBXHeaderExtension", children=[Rec("FBXVersion", version)])
        props = [Rec("P", "UpAxis", "int", "Integer", "", 1)]
        if frame:
            props = [Rec("P", name, "int", "Integer", "", value) for name, value in frame.settings()]
            props.append(Rec("P", "UnitScaleFactor", "double", "Number", "", float(frame.unit)))
        settings = Rec("GlobalSettings", children=[Rec("Properties70", children=props)])
        return [header, settings, self.objects, self.connections]


# ---------------------------------------------------------------- frames

def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_vec(a, v):
    return [sum(a[i][k] * v[k] for k in range(3)) for i in range(3)]


def transpose(a):
    return [[a[j][i] for j in range(3)] for i in range(3)]


def axis_rotation(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    i, j = (axis + 1) % 3, (axis + 2) % 3
    m = [[1.0 if r == k else 0.0 for k in range(3)] for r in range(3)]
    m[i][i], m[i][j], m[j][i], m[j][j] = c, -s, s, c
    return m


ORDERS = [(0, 1, 2), (0, 2, 1), (1, 2, 0), (1, 0, 2), (2, 0, 1), (2, 1, 0)]


def euler_matrix(degrees, order=0):
    """Rotation of Euler angles applied in the file's order (XYZ: X first)."""
    o = ORDERS[order]
    return mat_mul(axis_rotation(o[2], degrees[o[2]]),
                   mat_mul(axis_rotation(o[1], degrees[o[1]]), axis_rotation(o[0], degrees[o[0]])))


def euler_xyz(m):
    y = math.asin(max(-1.0, min(1.0, -m[2][0])))
    x = math.atan2(m[2][1], m[2][2])
    z = math.atan2(m[1][0], m[0][0])
    return [math.degrees(x), math.degrees(y), math.degrees(z)]


class Frame:
    """A file's axes and unit: how the content's (Y up, Z front, X across,
    one unit per centimetre) values are written in it."""

    def __init__(self, up, front, coord, unit):
        self.axes = (up, front, coord)  # (axis, sign) each
        self.unit = unit
        # m maps content vectors to file vectors: column i is the file's
        # direction for content axis i (X across, Y up, Z front).
        self.m = [[0.0] * 3 for _ in range(3)]
        for content, (axis, sign) in zip((1, 2, 0), self.axes):
            self.m[axis][content] = float(sign)

    def settings(self):
        (u, us), (f, fs), (c, cs) = self.axes
        return [("UpAxis", u), ("UpAxisSign", us), ("FrontAxis", f), ("FrontAxisSign", fs), ("CoordAxis", c),
                ("CoordAxisSign", cs)]

    def point(self, p):
        return [x / self.unit for x in mat_vec(self.m, p)]

    def direction(self, d):
        return mat_vec(self.m, d)

    def rotation(self, degrees):
        return euler_xyz(mat_mul(self.m, mat_mul(euler_matrix(degrees), transpose(self.m))))

    def scaling(self, s):
        return [abs(sum(self.m[i][k] * s[k] for k in range(3))) for i in range(3)]

    def matrix(self, rotation, translation):
        """A global matrix (column-major, 16 numbers) of a rotation and translation."""
        r = mat_mul(self.m, mat_mul(euler_matrix(rotation), transpose(self.m)))
        t = self.point(translation)
        return [r[0][0], r[1][0], r[2][0], 0.0, r[0][1], r[1][1], r[2][1], 0.0, r[0][2], r[1][2], r[2][2], 0.0,
                t[0], t[1], t[2], 1.0]


CONTENT = Frame((1, 1), (2, 1), (0, 1), 1.0)
Z_UP_METRES = Frame((2, 1), (1, -1), (0, 1), 100.0)
MIRRORED_INCHES = Frame((1, 1), (2, -1), (0, 1), 2.54)


def skinned_quad():
    """Two quads sharing an edge whose second quad gives that edge other UVs;
    two bones; and a 10-key clip on the second bone."""
    s = Scene()
    hips = s.model("Hips", "LimbNode")
    spine = s.model("Spine", "LimbNode", hips, (0, 1, 0))
    body = s.model("Body", "Mesh")
    points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0)]
    polygons = [[0, 1, 2, 3], [1, 4, 5, 2]]
    uvs = [(0, 0), (0.5, 0), (0.5, 1), (0, 1), (0.6, 0), (1, 0), (1, 1), (0.6, 1)]
    uv_index = [0, 1, 2, 3, 4, 5, 6, 7]  # control points 1 and 2 take two UVs each
    g = s.mesh("Body", body, points, polygons, uvs, uv_index, materials=[0, 3])
    s.skin(g, [(hips, [0, 1, 2, 3], [1.0, 0.5, 0.5, 1.0], (0, 0, 0)),
               (spine, [1, 2, 4, 5], [0.5, 0.5, 1.0, 1.0], (0, 1, 0))])
    layer = s.stack("Take 001", "Wave")
    keys = [(i / 30.0, float(i * 9)) for i in range(10)]
    s.curve(layer, spine, "Lcl Rotation", {"d|X": [(t, 0.0) for t, _ in keys], "d|Y": [(t, 0.0) for t, _ in keys],
                                           "d|Z": keys})
    return s


def clip_only():
    """A three-bone skeleton without a mesh; one curve is keyed at 15 fps so
    resampling has work to do; LegL's translation is out of step."""
    s = Scene()
    hips = s.model("Hips", "LimbNode")
    spine = s.model("Spine", "LimbNode", hips)
    s.model("Head", "LimbNode", spine)
    leg = s.model("LegL", "LimbNode", hips)
    layer = s.stack("Take 001", "Walk")
    s.curve(layer, hips, "Lcl Translation",
            {a: [(i / 15.0, float(i)) for i in range(5)] for a in ("d|X", "d|Y", "d|Z")})
    rot = [(i / 30.0, float(i)) for i in range(9)]
    s.curve(layer, leg, "Lcl Rotation", {"d|X": rot, "d|Y": rot, "d|Z": rot})
    s.curve(layer, leg, "Lcl Translation", {a: rot[:5] for a in ("d|X", "d|Y", "d|Z")})
    return s


def blend_shape():
    """A triangle with one channel: an in-between target at 50 and the full
    target at 100, both also present as meshes; a one-letter target is dropped."""
    s = Scene()
    s.model("Root", "LimbNode")
    tri = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    polygons = [[0, 1, 2]]
    uvs = [(0, 0), (1, 0), (0, 1)]
    face = s.model("Face", "Mesh")
    g = s.mesh("Face", face, tri, polygons, uvs, [0, 1, 2])
    for name, lift in (("SmileHalf", 0.5), ("Smile", 1.0)):
        m = s.model(name, "Mesh")
        s.mesh(name, m, [(x, y + lift, z) for x, y, z in tri], polygons, uvs, [0, 1, 2])
    bs = s.new_id()
    s.objects.add(Rec("Deformer", bs, obj_name("Face", "Deformer"), "BlendShape"))
    s.link(bs, g)
    ch = s.new_id()
    c = s.objects.add(Rec("Deformer", ch, obj_name("SmileChannel", "SubDeformer"), "BlendShapeChannel"))
    c.add(Rec("FullWeights", Arr("d", [50.0, 100.0, 100.0])))
    s.link(ch, bs)
    for name in ("SmileHalf", "Smile", "X"):
        shape = s.new_id()
        s.objects.add(Rec("Geometry", shape, obj_name(name, "Geometry"), "Shape"))
        s.link(shape, ch)
    layer = s.stack("Take 001", "Grin")
    s.curve(layer, ch, "DeformPercent", {"d|DeformPercent": [(0.0, 0.0), (1.0, 100.0)]})
    return s


def posed_arm(frame=CONTENT, pivots=False):
    """A bent two-bone arm skinned to a slanted strip, with bind matrices that
    turn and move, and a clip keying every channel of both bones; written in
    the given frame, or (pivots) with pre-rotation, offsets and pivots and a
    ZXY rotation order that fold back to the same pose."""
    s = Scene()
    frames = range(6)
    hips_t = [(0.1 * i, 2.0 + 0.05 * i, -0.3 * i) for i in frames]
    hips_r = [(5.0 * i, 40.0 - 7.0 * i, 12.0 * i) for i in frames]
    hips_s = [(1.0 + 0.1 * i, 1.0, 1.0 + 0.2 * i) for i in frames]
    spine_t = [(0.5, 1.5, 0.25) for _ in frames]
    spine_r = [(-20.0 + 11.0 * i, 8.0 * i, 30.0 - 4.0 * i) for i in frames]
    spine_s = [(1.0, 1.0 + 0.05 * i, 1.0) for i in frames]

    def bone(name, parent, ts, rs, ss):
        i = s.model(name, "LimbNode", parent)
        props = s.objects.children[-1].children[0]  # the model's Properties70
        keys_t, keys_r = ts, [frame.rotation(r) for r in rs]
        if pivots and name == "Spine":
            pre, offset, pivot, spivot = (10.0, 20.0, 30.0), (0.0, 0.25, 0.0), (0.2, -0.1, 0.3), (0.1, 0.4, -0.2)
            pre_m = euler_matrix(pre)
            keys_r, keys_t = [], []
            for t, r, sc in zip(ts, rs, ss):
                total = euler_matrix(r)
                curve = mat_mul(transpose(pre_m), total)  # pre * curve = the pose's rotation
                keys_r.append(euler_xyz(curve))
                # T + offset + pivot - R pivot + R (spivot - S spivot) is the pose's translation.
                rp = mat_vec(total, pivot)
                rs_ = mat_vec(total, [spivot[k] - sc[k] * spivot[k] for k in range(3)])
                keys_t.append([t[k] - offset[k] - pivot[k] + rp[k] - rs_[k] for k in range(3)])
            props.add(Rec("P", "RotationActive", "bool", "", "", 1))
            props.add(Rec("P", "PreRotation", "Vector3D", "Vector", "", *pre))
            props.add(Rec("P", "RotationOffset", "Vector3D", "Vector", "", *offset))
            props.add(Rec("P", "RotationPivot", "Vector3D", "Vector", "", *pivot))
            props.add(Rec("P", "ScalingPivot", "Vector3D", "Vector", "", *spivot))
        if pivots and name == "Hips":
            # The same turns as ZXY angles: applied Z first, then X, then Y.
            keys_r = []
            for r in rs:
                target = euler_matrix(r)
                keys_r.append(zxy_angles(target))
            props.add(Rec("P", "RotationOrder", "enum", "", "", 4))
        keys_t = [frame.point(t) for t in keys_t]
        keys_s = [frame.scaling(sc) for sc in ss]
        for prop, keys in (("Lcl Translation", keys_t), ("Lcl Rotation", keys_r), ("Lcl Scaling", keys_s)):
            s.curve(layer, i, prop, {a: [(j / 30.0, float(k[n])) for j, k in enumerate(keys)]
                                     for n, a in enumerate(("d|X", "d|Y", "d|Z"))})
        return i

    layer = s.stack("Take 001", "Reach")
    hips = bone("Hips", 0, hips_t, hips_r, hips_s)
    spine = bone("Spine", hips, spine_t, spine_r, spine_s)
    arm = s.model("Arm", "Mesh")
    points = [(0, 0, 0), (1, 0, 0.5), (1, 1, 0.5), (0, 1, 0), (2, 0, 1.5), (2, 1, 1.0)]
    polygons = [[0, 1, 2, 3], [1, 4, 5, 2]]
    uvs = [(0, 0), (0.5, 0), (0.5, 1), (0, 1), (1, 0), (1, 1)]
    normals = [(0.0, 0.6, 0.8), (0.6, 0.0, 0.8), (0.0, 0.8, 0.6), (0.8, 0.6, 0.0),
               (0.0, -0.6, 0.8), (0.6, 0.8, 0.0), (0.0, 0.0, 1.0), (1.0, 0.0, 0.0)]
    g = s.mesh("Arm", arm, [frame.point(p) for p in points], polygons, uvs, [0, 1, 2, 3, 1, 4, 5, 2],
               normals=[frame.direction(n) for n in normals])
    skin = s.new_id()
    s.objects.add(Rec("Deformer", skin, obj_name("Skin", "Deformer"), "Skin"))
    s.link(skin, g)
    mesh_bind = frame.matrix((0.0, 15.0, 0.0), (0.5, 0.0, -0.25))
    for bone_id, indices, weights, rot, pos in ((hips, [0, 1, 2, 3], [1.0, 0.7, 0.6, 1.0], (0, 0, 10), (0, 2, 0)),
                                                 (spine, [1, 2, 4, 5], [0.3, 0.4, 1.0, 1.0], (25, -5, 35),
                                                  (0.5, 3.5, 0.25))):
        c = s.new_id()
        r = s.objects.add(Rec("Deformer", c, obj_name("Cluster", "SubDeformer"), "Cluster"))
        r.add(Rec("Indexes", Arr("i", indices)))
        r.add(Rec("Weights", Arr("d", weights)))
        r.add(Rec("Transform", Arr("d", mesh_bind)))
        r.add(Rec("TransformLink", Arr("d", frame.matrix(rot, pos))))
        s.link(c, skin)
        s.link(bone_id, c)
    return s


def zxy_angles(target):
    """Angles (x, y, z) whose ZXY rotation (Z first) is the given matrix: Y * X * Z."""
    x = math.asin(max(-1.0, min(1.0, -target[1][2])))
    y = math.atan2(target[0][2], target[2][2])
    z = math.atan2(target[1][0], target[1][1])
    return [math.degrees(x), math.degrees(y), math.degrees(z)]


def static_obj():
    """A unit box "body" on the ground, a larger collision box, a pivot box
    to ignore and a small "hand_atch" box centred at (0.5, 1.5, 0)."""
    lines = ["# static model fixture"]
    count = 0

    def box(name, lo, hi):
        nonlocal count
        lines.append("o " + name)
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        corners = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
        for c in corners:
            lines.append("v %g %g %g" % c)
        lines.append("vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1")
        faces = [((0, 1, 3, 2), (-1, 0, 0)), ((4, 6, 7, 5), (1, 0, 0)), ((0, 4, 5, 1), (0, -1, 0)),
                 ((2, 3, 7, 6), (0, 1, 0)), ((0, 2, 6, 4), (0, 0, -1)), ((1, 5, 7, 3), (0, 0, 1))]
        for quad, n in faces:
            lines.append("vn %g %g %g" % n)
        for f, (quad, n) in enumerate(faces):
            vn = count // 8 * 6 + f + 1
            vt = count // 8 * 4
            idx = [count + q + 1 for q in quad]
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (idx[0], vt + 1, vn, idx[1], vt + 2, vn, idx[2], vt + 3, vn))
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (idx[0], vt + 1, vn, idx[2], vt + 3, vn, idx[3], vt + 4, vn))
        count += 8

    box("body", (-0.5, 0, -0.5), (0.5, 1, 0.5))
    box("body_coll", (-1, 0, -1), (1, 2, 1))
    box("pivot", (-0.1, -0.1, -0.1), (0.1, 0.1, 0.1))
    box("hand_atch", (0.4, 1.4, -0.1), (0.6, 1.6, 0.1))
    return ("\n".join(lines) + "\n").encode()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "models",
                                                             "fixtures")
    os.makedirs(out, exist_ok=True)
    files = {
        "quad_skinned.fbx": write_binary(skinned_quad().records(7500), 7500, True),
        "quad_skinned_ascii.fbx": write_ascii(skinned_quad().records(7300), 7300),
        "clip_only.fbx": write_binary(clip_only().records(7400), 7400, False),
        "blend_shape.fbx": write_ascii(blend_shape().records(7400), 7400),
        "blend_shape_binary.fbx": write_binary(blend_shape().records(7700), 7700, True),
        "static_parts.obj": static_obj(),
        "arm_content_axes.fbx": write_ascii(posed_arm().records(7400, CONTENT), 7400),
        "arm_z_up_metres.fbx": write_binary(posed_arm(Z_UP_METRES).records(7500, Z_UP_METRES), 7500, True),
        "arm_mirrored_inches.fbx": write_ascii(posed_arm(MIRRORED_INCHES).records(7400, MIRRORED_INCHES), 7400),
        "arm_pivots.fbx": write_ascii(posed_arm(pivots=True).records(7400, CONTENT), 7400),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
