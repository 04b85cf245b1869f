#pragma once
#include <glm/mat4x4.hpp>

// The window's projection parameters as the renderer and the cameras use
// them: client size, planes, vertical field of view and the projection.
struct FrameView {
    float width = 0.0f;
    float height = 0.0f;
    float nearPlane = 0.1f;
    float farPlane = 353.338f;
    float fov = 60.0f;  // degrees, vertical
    float aspectRatio = 1.0f;
    glm::mat4 projection{1.0f};

    // The far plane for a view distance in cells: (d * 34 + 34) * sqrt(3).
    static float farPlaneFor(int viewDistance);
    // Aspect ratio and projection from the fields above.
    void rebuild();
};
