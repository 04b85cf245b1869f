#pragma once
#include <glm/vec3.hpp>

// The current camera as the objects and the aiming ray see it; the cameras
// implement it.
class ICameraView {
public:
    virtual ~ICameraView() = default;
    virtual glm::dvec3 getPosition() const = 0;
    virtual glm::vec3 getViewDirection() const = 0;
};
