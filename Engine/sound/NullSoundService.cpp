/*
 * Refuses every request to play, whatever the name or position.
 */
#include "sound/NullSoundService.h"

bool NullSoundService::play3D(const std::wstring&, const glm::dvec3&, const glm::vec3&, float, float, bool) {
    return false;
}
