#pragma once
#include "render/IDebugLines.h"

// Debug lines where nothing draws them (servers, tests).
class NullDebugLines : public IDebugLines {
public:
    void addLine(const glm::dvec3&, const glm::dvec3&) override {}
    void setMaxLineDistance(float) override {}
};
