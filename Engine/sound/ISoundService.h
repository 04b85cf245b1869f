#pragma once
#include <glm/vec3.hpp>
#include <string>

// The sound system as game objects use it.
class ISoundService {
public:
    virtual ~ISoundService() = default;
    // Plays a 3D sound (name looked up upper-case with a random variant).
    // False when no sound has that name.
    virtual bool play3D(const std::wstring& name, const glm::dvec3& position, const glm::vec3& velocity,
                        float minDistance, float maxDistance, bool looping) = 0;
};
