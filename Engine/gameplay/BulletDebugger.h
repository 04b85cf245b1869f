/*
 * Adapts Bullet's debug drawing interface to the renderer: lines are passed on, while contact
 * points, warnings and text are ignored.
 */
#pragma once
#include "core/System.h"
#include <LinearMath/btIDebugDraw.h>

// btVector3 then holds doubles, as the glm::dvec3 points given to addLine do.
static_assert(sizeof(btScalar) == 8, "Bullet must be the double-precision build");

// The physics library's debug drawing, ending in the renderer's debug lines.
class IDebugLines;

class BulletDebugger : public System, public btIDebugDraw {
public:
    // The lines outlive the debugger.
    explicit BulletDebugger(IDebugLines& lines) : lines(lines) {}
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }

    // 0 is Bullet's DBG_NoDebug, so the world draws nothing until a mode is set.
    int debugMode = 0;

private:
    IDebugLines& lines;
};
