/*
 * Turns the terrain generator's answers for the camera's column into the values the sky works
 * with: up to two biome lights, the second one's share and the ground height.
 */
#include "environment/TerrainSkySurroundings.h"

#include "world/generation/Biome.h"
#include "world/generation/TerrainGenerator.h"

namespace {
SkyBiomeLight lightOf(const Biome& b) {
    SkyBiomeLight l;
    l.skyState = b.getSkyStateName();
    l.dayAmbientColor = b.dayAmbientColor;
    l.nightAmbientColor = b.nightAmbientColor;
    l.dayAmbientIntensity = b.dayAmbientIntensity;
    l.nightAmbientIntensity = b.nightAmbientIntensity;
    l.dayDirectionalColor = b.dayDirectionalColor;
    l.nightDirectionalColor = b.nightDirectionalColor;
    return l;
}
}

SkySurroundings TerrainSkySurroundings::at(const glm::dvec3& camera) const {
    SkySurroundings s;
    const BiomeWeights w = generator.getBiomes(camera.x * 24.0, camera.z * 24.0);
    if (w.first) {
        s.hasFirst = true;
        s.first = lightOf(*w.first);
    }
    if (w.second) {
        s.hasSecond = true;
        s.second = lightOf(*w.second);
        const double total = w.firstWeight + w.secondWeight;
        // The share is relative to both weights: 1 and 3 give 0.75. A total of zero gives 0
        // instead of a division by zero.
        s.secondWeight = total > 0.0 ? float(w.secondWeight / total) : 0.0f;
    }
    s.hasSurface = true;
    s.surfaceHeight = generator.getSurfaceHeight(camera.x, camera.z);
    return s;
}
