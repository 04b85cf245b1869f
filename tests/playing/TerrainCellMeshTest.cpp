#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/session/TerrainCellMesh.h"

namespace {
TerrainVertex corner(float x, float z, int a, int b, int c, int k) {
    TerrainVertex v{};
    v.position[0] = x;
    v.position[2] = z;
    v.normal[1] = 1.0f;
    v.materials[0] = a;
    v.materials[1] = b;
    v.materials[2] = c;
    v.weights[k] = 1.0f;
    return v;
}

bool same(const TerrainVertex& a, const TerrainVertex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

// Two quads of one material (corner weights rotating as the contour writes
// them) beside one of two materials, and a stray corner at the end.
TEST(TerrainCellMesh, SharesCornersAndKeepsWhatTheShaderReads) {
    std::vector<TerrainVertex> in;
    auto quad = [&](float x, int a, int b) {
        in.push_back(corner(x, 0, a, a, b, 0));
        in.push_back(corner(x + 1, 0, a, a, b, 1));
        in.push_back(corner(x + 1, 1, a, a, b, 2));
        in.push_back(corner(x, 0, a, a, b, 0));
        in.push_back(corner(x + 1, 1, a, a, b, 1));
        in.push_back(corner(x, 1, a, a, b, 2));
    };
    quad(0, 3, 3);
    quad(1, 3, 3);
    quad(2, 3, 5);
    in.push_back(corner(9, 9, 1, 1, 1, 0));

    const TerrainCellMesh::Shared s = TerrainCellMesh::share(in.data(), in.size());
    ASSERT_EQ(s.indices.size(), 18u) << "the stray corner is no triangle";
    for (size_t i = 0; i < s.indices.size(); ++i) {
        ASSERT_LT(s.indices[i], s.vertices.size());
        TerrainVertex want = in[i];
        if (i < 12) {  // one material: the first weight whatever the corner
            want.weights[0] = 1.0f;
            want.weights[1] = want.weights[2] = 0.0f;
        }
        EXPECT_TRUE(same(s.vertices[s.indices[i]], want)) << "corner " << i;
    }
    // The one-material quads share their diagonals and the edge between
    // them: 6 corners, not 12; the blended quad keeps its corner weights, so
    // only the corner both its triangles give the same weight is shared.
    EXPECT_EQ(s.vertices.size(), 6u + 5u);

    EXPECT_TRUE(TerrainCellMesh::share(nullptr, 9).indices.empty());
    EXPECT_TRUE(TerrainCellMesh::share(in.data(), 2).vertices.empty());
}
