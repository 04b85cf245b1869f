#pragma once
#include <glm/vec3.hpp>
#include <string>

// The lighting a biome adds to the sky's, and the name of its sky state.
struct SkyBiomeLight {
    std::wstring skyState;
    glm::vec3 dayAmbientColor{0.0f}, nightAmbientColor{0.0f};
    float dayAmbientIntensity = 0.0f, nightAmbientIntensity = 0.0f;
    glm::vec3 dayDirectionalColor{0.0f}, nightDirectionalColor{0.0f};
};

// What the sky needs of the world around the camera: the biomes of its
// column (the second with its weight in a blend band) and the ground height.
struct SkySurroundings {
    bool hasFirst = false, hasSecond = false;
    SkyBiomeLight first, second;
    float secondWeight = 0.0f;
    bool hasSurface = false;
    double surfaceHeight = 0.0;
};

class ISkySurroundings {
public:
    virtual ~ISkySurroundings() = default;
    virtual SkySurroundings at(const glm::dvec3& camera) const = 0;
};
