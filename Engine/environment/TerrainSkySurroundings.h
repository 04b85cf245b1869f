#pragma once
#include "environment/ISkySurroundings.h"

class TerrainGenerator;

// The sky's view of a generated world: the generator's biomes at the
// camera's column and its surface height there.
class TerrainSkySurroundings : public ISkySurroundings {
public:
    explicit TerrainSkySurroundings(const TerrainGenerator& generator) : generator(generator) {}
    SkySurroundings at(const glm::dvec3& camera) const override;

private:
    const TerrainGenerator& generator;
};
