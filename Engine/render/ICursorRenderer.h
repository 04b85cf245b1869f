#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// Draws the block cursor's wire cube (24 line indices of the cube content
// with the cube shader's first pass); the physics world gives the values.
struct CursorCubeParams {
    glm::mat4 translation{1.0f};
    glm::vec3 size{1.0f};
    glm::vec3 color{1.0f};
    float distance = 0.0f;
};

class ICursorRenderer {
public:
    virtual ~ICursorRenderer() = default;
    virtual void drawCube(const CursorCubeParams& params, void* textureView) = 0;
};
