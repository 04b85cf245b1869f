#pragma once
#include "sound/ISoundService.h"

// The sound service of servers, tests and a client whose sound is switched
// off: it has no sounds, so every name is unknown.
class NullSoundService : public ISoundService {
public:
    bool play3D(const std::wstring& name, const glm::dvec3& position, const glm::vec3& velocity, float minDistance,
                float maxDistance, bool looping) override;
};
