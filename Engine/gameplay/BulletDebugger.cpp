#include "gameplay/BulletDebugger.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IDebugLines.h"

void BulletDebugger::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    if (IDebugLines* lines = GameplayServices::get().debugLines)
        lines->addLine(glm::dvec3(from.x(), from.y(), from.z()), glm::dvec3(to.x(), to.y(), to.z()));
}
