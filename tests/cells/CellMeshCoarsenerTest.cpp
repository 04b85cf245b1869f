#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <glm/geometric.hpp>

#include "CellFixtures.h"
#include "world/terrain/CellMeshCoarsener.h"

using namespace cells_test;

namespace {

constexpr int kSurfaceRow = 312;

using Position = std::array<float, 3>;

Position at(const TerrainVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}

glm::vec3 vec(const TerrainVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}

bool outer(const Position& p) {
    for (float c : p)
        if (c <= CellMeshCoarsener::kOuterLow || c >= CellMeshCoarsener::kOuterHigh)
            return true;
    return false;
}

// The open edges of a mesh as a chain: each directed edge counted, less its
// reverse. A closed surface has none; a cell's mesh has its rim, and a hole
// or a crack shows up as more.
std::map<std::pair<Position, Position>, int> rim(const std::vector<TerrainVertex>& corners) {
    std::map<std::pair<Position, Position>, int> net;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const Position a = at(corners[t + k]), b = at(corners[t + (k + 1) % 3]);
            if (a < b)
                ++net[{a, b}];
            else
                --net[{b, a}];
        }
    for (auto it = net.begin(); it != net.end();)
        it = it->second == 0 ? net.erase(it) : std::next(it);
    return net;
}

// The area seen from above, signed by the winding (front faces count up).
float areaFromAbove(const std::vector<TerrainVertex>& corners) {
    float sum = 0;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        sum += glm::cross(vec(corners[t + 2]) - vec(corners[t]), vec(corners[t + 1]) - vec(corners[t])).y * 0.5f;
    return sum;
}

// What every coarse form keeps of the full one: only its corner positions,
// its triangles in the shared layer untouched, its rim, corner records the
// shader can read, and no triangle without area.
void expectSameSurface(const std::vector<TerrainVertex>& full, const std::vector<TerrainVertex>& coarse) {
    std::set<Position> positions;
    for (const TerrainVertex& v : full)
        positions.insert(at(v));
    for (std::size_t i = 0; i < coarse.size(); ++i)
        ASSERT_TRUE(positions.count(at(coarse[i]))) << "corner " << i << " is no corner of the full mesh";

    std::multiset<std::array<Position, 3>> outerFull, outerCoarse;
    for (const auto* mesh : {&full, &coarse})
        for (std::size_t t = 0; t + 2 < mesh->size(); t += 3) {
            const std::array<Position, 3> tri = {at((*mesh)[t]), at((*mesh)[t + 1]), at((*mesh)[t + 2])};
            if (outer(tri[0]) && outer(tri[1]) && outer(tri[2]))
                (mesh == &full ? outerFull : outerCoarse).insert(tri);
        }
    EXPECT_TRUE(outerFull == outerCoarse) << "the triangles the neighbours' meshes meet changed: " << outerFull.size()
                                          << " before, " << outerCoarse.size() << " after";
    const auto before = rim(full), after = rim(coarse);
    EXPECT_TRUE(before == after) << "a hole or a crack opened: the rim had " << before.size() << " edges, now "
                                 << after.size();

    for (std::size_t t = 0; t + 2 < coarse.size(); t += 3) {
        EXPECT_TRUE(at(coarse[t]) != at(coarse[t + 1]) && at(coarse[t + 1]) != at(coarse[t + 2]) &&
                    at(coarse[t]) != at(coarse[t + 2]))
            << "triangle " << t / 3 << " has lost an edge";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::memcmp(coarse[t + k].materials, coarse[t].materials, sizeof coarse[t].materials), 0);
            EXPECT_EQ(coarse[t + k].weights[k], 1.0f) << "corner " << k << " of triangle " << t / 3;
            EXPECT_NEAR(glm::length(glm::vec3(coarse[t + k].normal[0], coarse[t + k].normal[1], coarse[t + k].normal[2])),
                        1.0f, 1e-4f);
        }
    }
}

}  // namespace

TEST(CellMeshCoarsener, FlatGroundKeepsItsAreaAndRimWithAFractionOfTheTriangles) {
    Cell cell;
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y) {
                const int i = Cell::gridIndex(x, y, z);
                cell.density[i] = static_cast<float>(10.5 - y);
                // Two materials in stripes, so that blended triangles are gathered too.
                cell.voxels.edit(i).material = 10.5 > y ? std::uint8_t(2 + (x / 5) % 2) : 0;
            }
    cell.placeVertices();
    cell.contour();
    const std::vector<TerrainVertex>& full = cell.finalVertices;
    ASSERT_EQ(full.size(), 32u * 32u * 6u);

    const struct {
        float bin;
        double mostTriangles;  // of the full mesh's
    } cases[] = {{2.0f, 0.40}, {4.0f, 0.20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        const std::vector<TerrainVertex> coarse = CellMeshCoarsener::coarsened(full.data(), full.size(), c.bin);
        ASSERT_EQ(coarse.size() % 3, 0u);
        EXPECT_LT(double(coarse.size()), double(full.size()) * c.mostTriangles);
        EXPECT_NEAR(areaFromAbove(coarse), areaFromAbove(full), 0.01f) << "covered once, facing up, everywhere";
        EXPECT_NEAR(areaFromAbove(full), 32.0f * 32.0f, 0.01f);
        expectSameSurface(full, coarse);
    }
    // Cubes too small to gather anything, and a trailing part of a triangle.
    const std::vector<TerrainVertex> same = CellMeshCoarsener::coarsened(full.data(), full.size() - 2, 0.1f);
    ASSERT_EQ(same.size(), full.size() - 3);
    EXPECT_EQ(std::memcmp(same.data(), full.data(), same.size() * sizeof(TerrainVertex)), 0);
    EXPECT_TRUE(CellMeshCoarsener::coarsened(nullptr, 30, 2.0f).empty());
}

// Generated hills and the cell beside them: each coarse form meets the same
// rim, so a coarse cell and a full neighbour leave no gap between them.
TEST(CellMeshCoarsener, GeneratedCellsKeepTheirRim) {
    World world;
    for (int x : {3, 4}) {
        Cell cell;
        cell.build(makeCellKey(x, kSurfaceRow, 4), 77, world.context);
        const std::vector<TerrainVertex>& full = cell.finalVertices;
        ASSERT_GT(full.size(), 3000u);
        ASSERT_FALSE(rim(full).empty());
        for (float bin : {2.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "cell " << x << ", cubes " << bin);
            const std::vector<TerrainVertex> coarse = CellMeshCoarsener::coarsened(full.data(), full.size(), bin);
            EXPECT_LT(coarse.size() * 2, full.size());
            expectSameSurface(full, coarse);
        }
    }
}
