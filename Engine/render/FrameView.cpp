/*
 * Derives the far plane and projection; a view distance of 5 gives 204 * sqrt(3), the default
 * 353.338.
 */
#include "render/FrameView.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

float FrameView::farPlaneFor(int viewDistance) {
    return float(viewDistance * 34 + 34) * std::sqrt(3.0f);
}

void FrameView::rebuild() {
    aspectRatio = height > 0.0f ? width / height : 1.0f;
    projection = glm::perspective(fov * 0.017453292f, aspectRatio, nearPlane, farPlane);
}
