#pragma once
#include <cstddef>
#include <vector>

#include "world/terrain/TerrainVertex.h"

// A cell's triangles with fewer corners, for cells far enough away that a
// few metres of ground cover a few pixels: there a software rasterizer pays
// for every triangle (its setup and at least one block of pixels shaded)
// far more than for the pixels it covers. The corners inside the cell are
// gathered into cubes `binSize` units wide, each cube's corners moved onto
// the one nearest to their mean (a point of the surface, with its normal),
// and the triangles that lose an edge dropped; the rest keep their winding,
// so the surface is as closed as it was. Corners in the cell's outer unit
// layer, which the neighbouring cells' meshes share, stay where they are,
// so a coarse cell meets its neighbours, coarse or not, without a gap.
// Features narrower than a cube on two axes (a pillar one unit across)
// fold away.
class CellMeshCoarsener {
public:
    // Corner positions at or below this, or at or above kOuterHigh, on any
    // axis lie in the layer the neighbours share.
    static constexpr float kOuterLow = 1.0f;
    static constexpr float kOuterHigh = 32.0f;
    // Cubes narrower than this leave the triangles as they are.
    static constexpr float kSmallestBin = 0.25f;

    // The triangles (three corners each, a trailing part dropped) with
    // their corners moved; each keeps its corners' materials and weights.
    static std::vector<TerrainVertex> coarsened(const TerrainVertex* corners, std::size_t count, float binSize);
};
