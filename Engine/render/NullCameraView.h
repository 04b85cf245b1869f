#pragma once
#include "render/ICameraView.h"

// A camera at the origin looking down -z, where no frame is drawn (servers,
// tests, a world without a window).
class NullCameraView : public ICameraView {
public:
    glm::dvec3 getPosition() const override { return glm::dvec3(0.0); }
    glm::vec3 getViewDirection() const override { return glm::vec3(0.0f, 0.0f, -1.0f); }
};
