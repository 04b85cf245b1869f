/*
 * Folds pivots, extra rotations and rotation orders into plain translation, XYZ rotation and
 * scaling, and carries the scene into the content's axes and unit. apply() builds one Conversion
 * for the scene and goes node by node: rebake() samples the node's curves and sends each sampled
 * pose through Conversion::convert(), after which the rest pose takes the same path. Rebaking has
 * to come first, as slots without a curve fall back to the node's unconverted values. Mesh points,
 * normals and skin matrices follow last, and only when axes or unit change. One key budget is
 * shared by all nodes and layers.
 */
#include "models/FbxSceneConverter.h"
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <stdexcept>

namespace {
constexpr double kRadians = 3.14159265358979323846 / 180.0;
constexpr double kFrameRate = 30.0;

glm::dmat3 axisRotation(int axis, double degrees) {
    glm::dvec3 a(0.0);
    a[axis] = 1.0;
    return glm::dmat3(glm::rotate(glm::dmat4(1.0), degrees * kRadians, a));
}
glm::dmat4 translate(const glm::dvec3& t) {
    return glm::translate(glm::dmat4(1.0), t);
}

// A curve's value at t, linear between keys and held past the ends.
double evaluate(const FbxSceneFacts::Curve& c, double t) {
    // Counts the keys that have both a time and a value. There must be at least one, which
    // rebake() ensures by dropping empty curves.
    size_t n = std::min(c.times.size(), c.values.size());
    if (t <= c.times[0] || n == 1)
        return c.values[0];
    // Stops at the first pair whose later key is not before t. Keys (0, 0) and (1, 10) at t = 0.25
    // give f = 0.25 and the value 2.5; of two keys at the same time, the first one's value counts
    // at that time.
    size_t k = 0;
    while (k + 1 < n && c.times[k + 1] < t)
        ++k;
    if (k + 1 >= n)
        return c.values[n - 1];
    double span = c.times[k + 1] - c.times[k];
    double f = span > 0.0 ? std::clamp((t - c.times[k]) / span, 0.0, 1.0) : 1.0;
    return c.values[k] + (double(c.values[k + 1]) - c.values[k]) * f;
}

// The angle nearest to the previous key's, so rebaked curves stay continuous.
double nearest(double angle, double previous) {
    // Takes off whole turns: -170 after 175 gives round(-345 / 360) = -1 and so 190, a step of 15
    // degrees instead of 345.
    return angle - 360.0 * std::round((angle - previous) / 360.0);
}

struct Pose {
    glm::dvec3 translation, rotation, scaling;  // rotation: XYZ degrees
};

class Conversion {
public:
    Conversion(const glm::dmat3& c, double s) : basis(c), unit(s) {
        // An exact comparison is enough, as basis() writes just 0, 1 and -1.
        identity = unit == 1.0 && basis == glm::dmat3(1.0);
    }
    bool identity;

    // Folds a node's pivot set into T * R * S and carries it into the content's axes.
    Pose convert(const Pose& in, const FbxSceneConverter::PivotSet& p) const {
        // The node's rotation order applies to its own rotation alone; pre- and post-rotation are
        // read as XYZ. Post-rotation enters inverted, and the transpose of a rotation is its
        // inverse.
        glm::dmat3 rotation = FbxSceneConverter::rotation(p.preRotation, 0) *
                              FbxSceneConverter::rotation(in.rotation, p.rotationOrder) *
                              glm::transpose(FbxSceneConverter::rotation(p.postRotation, 0));
        // Only the translation column of this product is used below. It takes up what pivots and
        // offsets add: a rotation pivot of (10, 0, 0) under a 90 degree Z turn leaves (10, 0, 0) -
        // (0, 10, 0) = (10, -10, 0).
        glm::dmat4 local = translate(in.translation) * translate(p.rotationOffset) * translate(p.rotationPivot) *
                           glm::dmat4(rotation) * translate(-p.rotationPivot) * translate(p.scalingOffset) *
                           translate(p.scalingPivot) * glm::scale(glm::dmat4(1.0), in.scaling) *
                           translate(-p.scalingPivot);
        Pose out;
        out.translation = unit * (basis * glm::dvec3(local[3]));
        out.rotation = FbxSceneConverter::eulerXYZ(basis * rotation * glm::transpose(basis));
        // Each row of the basis has one non-zero entry, so the factors are permuted, without sign
        // or unit: with Z up and -Y in front, (1, 2, 3) becomes (1, 3, 2).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (basis[j][i] != 0.0)
                    out.scaling[i] = in.scaling[j];
        return out;
    }
    glm::dvec3 point(const glm::dvec3& p) const { return unit * (basis * p); }
    // Leaves the unit out, so a normal keeps its length.
    glm::dvec3 direction(const glm::dvec3& d) const { return basis * d; }
    // A global matrix (a bind pose) expressed in the content's axes.
    glm::dmat4 matrix(const glm::dmat4& m) const {
        // The change is undone on the right and applied on the left, so the unit cancels in the
        // 3x3 part and scales only the translation.
        glm::dmat4 to(basis), from(glm::transpose(basis));
        to = glm::scale(glm::dmat4(1.0), glm::dvec3(unit)) * to;
        from = from * glm::scale(glm::dmat4(1.0), glm::dvec3(1.0 / unit));
        return to * m * from;
    }

private:
    glm::dmat3 basis;
    double unit;
};

// Rewrites one node's curves of one layer as synchronised 30 fps keys of the
// folded and converted pose. Groups (translation, rotation, scaling) keep
// being animated where they were; pivots and offsets make the translation
// follow a rotation or scaling, so it is then keyed as well.
void rebake(FbxSceneFacts& facts, FbxSceneFacts::Node& node, std::array<int32_t, FbxSceneFacts::kCurveSlots>& slots,
            const FbxSceneConverter::PivotSet& pivots, const Conversion& conversion, size_t& budget) {
    // These point into facts.curves and hold only until that vector grows, so new curves gather in
    // out and are appended after the sampling.
    const FbxSceneFacts::Curve* curves[FbxSceneFacts::kCurveSlots];
    bool group[3] = {false, false, false};  // rotation, translation, scaling: the slot order
    double first = 0.0, last = 0.0;
    bool any = false;
    for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s) {
        int32_t i = slots[size_t(s)];
        const FbxSceneFacts::Curve* c = i >= 0 && size_t(i) < facts.curves.size() ? &facts.curves[size_t(i)] : nullptr;
        if (c && std::min(c->times.size(), c->values.size()) == 0)
            c = nullptr;
        curves[s] = c;
        if (!c)
            continue;
        group[s / 3] = true;
        // The range covers all usable curves of the layer on this node, so the new curves share
        // one set of times.
        double a = c->times.front(), b = c->times[std::min(c->times.size(), c->values.size()) - 1];
        if (!std::isfinite(a) || !std::isfinite(b))
            throw std::runtime_error("animation key times are not finite");
        first = any ? std::min(first, a) : a;
        last = any ? std::max(last, b) : b;
        any = true;
    }
    if (!any)
        return;
    bool pivoted = pivots.rotationOffset != glm::dvec3(0.0) || pivots.rotationPivot != glm::dvec3(0.0) ||
                   pivots.scalingOffset != glm::dvec3(0.0) || pivots.scalingPivot != glm::dvec3(0.0);
    if (pivoted)
        group[1] = true;
    // One key per frame plus the closing one: 1 second gives 31 keys. The length is tested as a
    // double before the cast, so a huge range throws instead of overflowing size_t.
    double frames = std::round(std::max(last - first, 0.0) * kFrameRate);
    if (frames + 1.0 > double(budget))
        throw std::runtime_error("animation is too long to convert");
    size_t count = size_t(frames) + 1;
    int groups = int(group[0]) + int(group[1]) + int(group[2]);
    // A group writes three curves, so 31 keys in three groups take 279 from the budget.
    if (count * size_t(3 * groups) > budget)
        throw std::runtime_error("animation is too long to convert");
    budget -= count * size_t(3 * groups);

    std::array<FbxSceneFacts::Curve, FbxSceneFacts::kCurveSlots> out;
    // In slot order and still in the file's frame, because apply() overwrites these fields after
    // the curves are done.
    const double fallback[FbxSceneFacts::kCurveSlots] = {
        node.rotation.x,    node.rotation.y,    node.rotation.z,    node.translation.x, node.translation.y,
        node.translation.z, node.scaling.x, node.scaling.y, node.scaling.z};
    glm::dvec3 previous(0.0);
    for (size_t f = 0; f < count; ++f) {
        // The closing key sits exactly on last, even if the length is no whole number of frames:
        // 1.01 seconds also gives 31 keys, the last at 1.01.
        double t = f + 1 == count ? last : first + double(f) / kFrameRate;
        double v[FbxSceneFacts::kCurveSlots];
        for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s)
            v[s] = curves[s] ? evaluate(*curves[s], t) : fallback[s];
        Pose pose = conversion.convert(
            {{v[FbxSceneFacts::kPosX], v[FbxSceneFacts::kPosY], v[FbxSceneFacts::kPosZ]},
             {v[FbxSceneFacts::kRotX], v[FbxSceneFacts::kRotY], v[FbxSceneFacts::kRotZ]},
             {v[FbxSceneFacts::kScaleX], v[FbxSceneFacts::kScaleY], v[FbxSceneFacts::kScaleZ]}},
            pivots);
        // eulerXYZ() returns angles within half a turn of zero, so each frame is unwound against
        // the one before it.
        if (f > 0)
            for (int a = 0; a < 3; ++a)
                pose.rotation[a] = nearest(pose.rotation[a], previous[a]);
        previous = pose.rotation;
        const glm::dvec3* parts[3] = {&pose.rotation, &pose.translation, &pose.scaling};
        for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s) {
            if (!group[s / 3])
                continue;
            // A group is keyed on all three axes even if the file animated one, since pre-rotation
            // or a change of axes can spread a turn over the others.
            out[size_t(s)].times.push_back(t);
            out[size_t(s)].values.push_back(float((*parts[s / 3])[s % 3]));
        }
    }
    for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s) {
        if (!group[s / 3]) {
            slots[size_t(s)] = -1;
            continue;
        }
        slots[size_t(s)] = int32_t(facts.curves.size());
        facts.curves.push_back(std::move(out[size_t(s)]));
    }
}
}  // namespace

bool FbxSceneConverter::PivotSet::trivial() const {
    // Exact zeros and XYZ order leave nothing to fold. If axes and unit match as well, apply()
    // skips the node and its curves keep the file's own key times.
    const glm::dvec3 zero(0.0);
    return rotationOffset == zero && rotationPivot == zero && scalingOffset == zero && scalingPivot == zero &&
           preRotation == zero && postRotation == zero && rotationOrder == 0;
}

bool FbxSceneConverter::basis(const AxisSystem& axes, glm::dmat3& out) {
    int a[3] = {axes.coord, axes.up, axes.front};
    // On failure out is left as it was, so the caller has to supply its own fallback.
    for (int i = 0; i < 3; ++i)
        if (a[i] < 0 || a[i] > 2)
            return false;
    if (a[0] == a[1] || a[1] == a[2] || a[0] == a[2])
        return false;
    // The file's across, up and front directions become X, Y and Z.
    double sign[3] = {axes.coordSign < 0 ? -1.0 : 1.0, axes.upSign < 0 ? -1.0 : 1.0, axes.frontSign < 0 ? -1.0 : 1.0};
    out = glm::dmat3(0.0);
    // With Z up and -Y in front, the file's point (1, 2, 3) becomes (1, 3, -2).
    for (int i = 0; i < 3; ++i)
        out[a[i]][i] = sign[i];  // column: the file axis; row: the content axis
    return true;
}

glm::dmat3 FbxSceneConverter::rotation(const glm::dvec3& degrees, int order) {
    // The axes in the order they apply; the first applied is the rightmost factor.
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // An order out of range is read as XYZ. Angles are picked by axis, not by position, so
    // degrees.x is the X turn in all six orders.
    const int* o = orders[order >= 0 && order < 6 ? order : 0];
    return axisRotation(o[2], degrees[o[2]]) * axisRotation(o[1], degrees[o[1]]) * axisRotation(o[0], degrees[o[0]]);
}

glm::dvec3 FbxSceneConverter::eulerXYZ(const glm::dmat3& r) {
    // r = Rz * Ry * Rx; glm indexes [column][row].
    double sy = std::clamp(-r[0][2], -1.0, 1.0);
    // The clamp keeps a value rounded just past 1 from turning asin into NaN.
    double y = std::asin(sy);
    double x, z;
    if (std::abs(sy) < 0.9999999) {
        x = std::atan2(r[1][2], r[2][2]);
        z = std::atan2(r[0][1], r[0][0]);
    } else {  // gimbal lock: the X turn is folded into Z
        // At y = 90 degrees only z - x counts: x = 30 and z = 50 come back as x = 0 and z = 20,
        // the same rotation.
        x = 0.0;
        z = std::atan2(-r[1][0], r[1][1]);
    }
    return glm::dvec3(x, y, z) / kRadians;
}

void FbxSceneConverter::apply(FbxSceneFacts& facts, const AxisSystem& axes, const std::vector<PivotSet>& pivots) {
    glm::dmat3 c(1.0);
    if (!basis(axes, c))
        c = glm::dmat3(1.0);
    // Conversion::matrix() divides by the unit, so zero, negative and non-finite values become 1.
    double unit = std::isfinite(axes.unitScale) && axes.unitScale > 0.0 ? axes.unitScale : 1.0;
    Conversion conversion(c, unit);
    const PivotSet none;
    size_t budget = kMaxRebakedKeys;
    for (size_t i = 0; i < facts.nodes.size(); ++i) {
        const PivotSet& p = i < pivots.size() ? pivots[i] : none;
        if (conversion.identity && p.trivial())
            continue;
        FbxSceneFacts::Node& node = facts.nodes[i];
        // Works on the map's slots in place and appends to facts.curves only, so the node
        // reference and this loop stay valid.
        for (auto& [layer, slots] : node.curves)
            rebake(facts, node, slots, p, conversion, budget);
        Pose pose = conversion.convert({node.translation, node.rotation, node.scaling}, p);
        node.translation = pose.translation;
        node.rotation = pose.rotation;
        node.scaling = pose.scaling;
    }
    // Pivots concern the nodes alone; mesh data changes just with the axes or the unit.
    if (conversion.identity)
        return;
    for (FbxSceneFacts::Mesh& mesh : facts.meshes) {
        for (glm::dvec3& p : mesh.controlPoints)
            p = conversion.point(p);
        for (glm::dvec3& n : mesh.cornerNormals)
            n = conversion.direction(n);
        for (auto& skin : mesh.skins)
            for (FbxSceneFacts::Cluster& cluster : skin) {
                cluster.transform = conversion.matrix(cluster.transform);
                cluster.transformLink = conversion.matrix(cluster.transformLink);
            }
    }
}
