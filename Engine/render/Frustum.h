#pragma once
#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Six normalised planes (left, right, bottom, top, near, far) of a
// view-projection matrix; a point p is inside a plane when
// dot(plane.xyz, p) + plane.w > 0.
class Frustum {
public:
    // Column-major 16 floats, element (row r, column c) at m[4c + r].
    void setFromMatrix(const float m[16]);
    void setFromMatrix(const glm::mat4& m);
    // False as soon as one plane has the centre at or beyond -radius.
    bool intersectsSphere(const glm::vec3& centre, float radius) const;

    std::array<glm::vec4, 6> planes{};
};
