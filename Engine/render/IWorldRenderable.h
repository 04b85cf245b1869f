#pragma once
#include <glm/mat4x4.hpp>

// Something the renderer draws into the G-buffer and the shadow cascades
// (terrain, objects, physics debug). The renderer holds it without owning it.
class IWorldRenderable {
public:
    virtual ~IWorldRenderable() = default;
    virtual void draw(const glm::mat4& view, const glm::mat4& projection) = 0;
    // The cascade matrices reach the shaders through the shared shadow
    // constants; the renderer passes the identity here.
    virtual void drawShadow(const glm::mat4& matrix) {}
    // What the frame's recorder calls this draw (profiling); none: it is
    // counted with the step before it.
    virtual const char* stepName() const { return nullptr; }
};
