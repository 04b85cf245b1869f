#pragma once
#include <glm/vec3.hpp>

// A point light of the light manager, owned by whoever took it.
class IPointLight {
public:
    virtual ~IPointLight() = default;
    virtual void setPosition(const glm::dvec3& position) = 0;
    virtual void setRadius(float radius) = 0;
    virtual void setColor(const glm::vec3& color) = 0;
};

// The light manager as objects use it.
class IPointLights {
public:
    virtual ~IPointLights() = default;
    virtual IPointLight* addPointLight(const glm::dvec3& position, float radius, const glm::vec3& color) = 0;
    virtual void removeLight(IPointLight* light) = 0;
};
