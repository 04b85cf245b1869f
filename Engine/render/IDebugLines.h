#pragma once
#include <glm/vec3.hpp>

// The renderer's debug line list.
class IDebugLines {
public:
    virtual ~IDebugLines() = default;
    virtual void addLine(const glm::dvec3& from, const glm::dvec3& to) = 0;
    // 0 means no limit.
    virtual void setMaxLineDistance(float distance) = 0;
};
