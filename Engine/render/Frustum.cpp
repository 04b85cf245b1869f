/*
 * Builds six planes by adding each of the matrix's first three rows to the fourth and subtracting
 * it from the fourth, then tests spheres against them.
 */
#include "render/Frustum.h"

#include <cmath>
#include <glm/gtc/type_ptr.hpp>

void Frustum::setFromMatrix(const float m[16]) {
    auto row = [m](int k) { return glm::vec4(m[k], m[4 + k], m[8 + k], m[12 + k]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        // Dividing by the normal's length makes a plane's value a distance, comparable with a
        // radius.
        float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (length > 0.0f)
            p /= length;
    }
}

void Frustum::setFromMatrix(const glm::mat4& m) {
    setFromMatrix(glm::value_ptr(m));
}

bool Frustum::intersectsSphere(const glm::vec3& c, float radius) const {
    for (const glm::vec4& p : planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w <= -radius)
            return false;
    return true;
}
