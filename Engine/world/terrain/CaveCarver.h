#pragma once
#include <cstdint>

class Cave;
class Cell;
class TerrainGenerator;

// The cave pass of cell building. Writes only into the cell it is given and
// only reads the generator, so many build tasks run it at once.
class CaveCarver {
public:
    // World caves (code 253), then the caves of each column's dominant biome (254).
    static void buildCaves(const TerrainGenerator& generator, Cell& cell);
    static void buildBiomeCaves(const TerrainGenerator& generator, Cell& cell);
    static void carveGridTunnels(const TerrainGenerator& generator, Cell& cell, const Cave& cave, int x, int z,
                                 bool biomeCave, double weight, std::uint8_t code);
    static void carveCaverns(Cell& cell, const Cave& cave, int x, int z, std::uint8_t code);
    static void carveSurfaceNoise(Cell& cell, const Cave& cave, int x, int z, std::uint8_t code);
};
