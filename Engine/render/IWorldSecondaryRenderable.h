#pragma once
#include <glm/mat4x4.hpp>

// Something drawn forward over the lit picture (sky, particles).
class IWorldSecondaryRenderable {
public:
    virtual ~IWorldSecondaryRenderable() = default;
    virtual void draw(const glm::mat4& view, const glm::mat4& projection) {}
};
