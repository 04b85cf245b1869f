/*
 * Provides the arithmetic on bone poses: conversion to a matrix, blending of two poses, and
 * composing a child with its parent.
 */
#include "models/BoneTransform.h"
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

glm::mat4 BoneTransform::toMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation);
    m = m * glm::mat4_cast(rotation);
    return glm::scale(m, scale);
}

BoneTransform identityTransform() {
    BoneTransform t;
    t.rotation = glm::quat(glm::vec3(0.0f));
    return t;
}

glm::quat slerpRotation(const glm::quat& a, glm::quat b, float t) {
    // At full weight b is returned exactly, with its sign unchanged.
    if (t >= 1.0f)
        return b;
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping b when the dot product is
    // negative takes the shorter way round.
    if (c < 0.0f) {
        c = -c;
        b = glm::quat(-b.w, -b.x, -b.y, -b.z);
    }
    float wa, wb;
    // For nearly equal rotations s approaches 0 and the divisions below would break down, so plain
    // linear weights are used.
    if (c > 0.9999f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float s = std::sqrt(1.0f - c * c);
        float angle = std::atan2(s, c);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

BoneTransform blendTransforms(const BoneTransform& a, const BoneTransform& b, float t) {
    BoneTransform r;
    r.translation = a.translation + (b.translation - a.translation) * t;
    r.scale = a.scale + (b.scale - a.scale) * t;
    r.rotation = t <= 0.0f ? a.rotation : slerpRotation(a.rotation, b.rotation, t);
    return r;
}

BoneTransform composeTransforms(const BoneTransform& local, const BoneTransform& parent) {
    BoneTransform r;
    r.scale = local.scale * parent.scale;
    r.rotation = parent.rotation * local.rotation;
    // The parent's scale stretches the child's offset before the parent's rotation turns it.
    r.translation = parent.translation + parent.rotation * (local.translation * parent.scale);
    return r;
}
