#pragma once
#include "models/FbxSceneFacts.h"
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <vector>

// Brings a gathered scene into the frame the importer reads: each node's
// pivots, offsets, pre- and post-rotation and rotation order are folded into
// a plain translation, XYZ rotation and scaling (its curves rebaked at 30
// frames per second), and a scene written in other axes or another unit is
// carried into the content's axes (Y up, Z front, X across, one unit per
// centimetre): control points, normals, node transforms, curves and skin
// matrices alike, so it loads to the same geometry and pose.
class FbxSceneConverter {
public:
    // A file's axis settings; signs are +1 or -1. unitScale is centimetres per unit.
    struct AxisSystem {
        int up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
        double unitScale = 1.0;
    };
    struct PivotSet {
        glm::dvec3 rotationOffset{0.0}, rotationPivot{0.0}, scalingOffset{0.0}, scalingPivot{0.0};
        glm::dvec3 preRotation{0.0}, postRotation{0.0};  // degrees, XYZ
        int rotationOrder = 0;                           // 0 XYZ ... 5 ZYX
        bool trivial() const;
    };

    // The change of basis from the file's axes to the content's (a signed
    // permutation); false for axes that are out of range or repeated.
    static bool basis(const AxisSystem& axes, glm::dmat3& out);
    // pivots: by node number (missing entries are trivial). Throws for
    // animation too long to rebake.
    static void apply(FbxSceneFacts& facts, const AxisSystem& axes, const std::vector<PivotSet>& pivots);

    // Euler angles in degrees; order as the files number them (XYZ applies X first).
    static glm::dmat3 rotation(const glm::dvec3& degrees, int order);
    // The XYZ angles of a rotation, in degrees.
    static glm::dvec3 eulerXYZ(const glm::dmat3& r);

    // Keys the rebaking of one scene may write, over all curves.
    static constexpr size_t kMaxRebakedKeys = size_t(8) << 20;
};
