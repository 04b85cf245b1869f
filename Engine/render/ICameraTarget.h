#pragma once
#include <glm/vec3.hpp>

// What the first- and third-person cameras follow: the local player.
class ICameraTarget {
public:
    virtual ~ICameraTarget() = default;
    virtual glm::dvec3 getPosition() const = 0;
    virtual float getEyeHeight() const = 0;
    virtual float getLookPitch() const = 0;
    virtual float getLookYaw() const = 0;
};
