/*
 * Passes each line on as double-precision end points; the colour is dropped.
 */
#include "gameplay/BulletDebugger.h"
#include "render/IDebugLines.h"

void BulletDebugger::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    lines.addLine(glm::dvec3(from.x(), from.y(), from.z()), glm::dvec3(to.x(), to.y(), to.z()));
}
