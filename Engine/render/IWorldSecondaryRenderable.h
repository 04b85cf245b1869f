#pragma once
#include <glm/mat4x4.hpp>

// Something drawn forward over the lit picture (sky, particles).
class IWorldSecondaryRenderable {
public:
    virtual ~IWorldSecondaryRenderable() = default;
    virtual void draw(const glm::mat4& view, const glm::mat4& projection) {}
    // What the frame's recorder calls this draw (profiling).
    virtual const char* stepName() const { return nullptr; }
};
