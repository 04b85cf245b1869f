#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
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
    // The one-material quads make one run, the blended one another.
    ASSERT_EQ(s.chunks.size(), 2u);
    for (size_t i = 0; i < s.indices.size(); ++i) {
        const TerrainCellMesh::Chunk& run = s.chunks[i < 12 ? 0 : 1];
        ASSERT_LT(run.firstVertex + s.indices[i], s.vertices.size());
        TerrainVertex want = in[i];
        if (i < 12) {  // one material: the first weight whatever the corner
            want.weights[0] = 1.0f;
            want.weights[1] = want.weights[2] = 0.0f;
        }
        EXPECT_TRUE(same(s.vertices[run.firstVertex + s.indices[i]], want)) << "corner " << i;
    }
    // The one-material quads share their diagonals and the edge between
    // them: 6 corners, not 12; the blended quad keeps its corner weights, so
    // only the corner both its triangles give the same weight is shared.
    EXPECT_EQ(s.vertices.size(), 6u + 5u);

    EXPECT_TRUE(TerrainCellMesh::share(nullptr, 9).indices.empty());
    EXPECT_TRUE(TerrainCellMesh::share(in.data(), 2).vertices.empty());
}

// A mesh past one run's size: every run names only its own vertices, from
// 0 up to its last index, no more of them than it has indices (what a
// bounded draw needs), holds its corners within its box, is all of one
// material or all blended (those first, these after), and all runs
// together read back as the triangles given (in the order of the cell's
// blocks, not the given one).
TEST(TerrainCellMesh, LongMeshesComeInRunsThatNameOnlyTheirOwnVertices) {
    std::vector<TerrainVertex> in;
    const int quads = int(TerrainCellMesh::kChunkIndices) / 3;  // about two runs' worth
    for (int q = 0; q < quads; ++q) {
        const float x = float(q % 30), z = float(q / 30);
        const int m = q % 7 == 0 ? 5 : 3;
        for (auto [dx, dz, k] : {std::tuple{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 0, 0}, {1, 1, 1}, {0, 1, 2}})
            in.push_back(corner(x + float(dx), z + float(dz), 3, 3, m, k));
    }
    // A triangle as what the shader reads of it: corners' positions and
    // materials, and the weights where the materials differ.
    using Key = std::vector<float>;
    auto keyOf = [](const TerrainVertex* t) {
        Key k;
        const bool one = t[0].materials[2] == t[0].materials[0];
        for (int c = 0; c < 3; ++c) {
            k.insert(k.end(), t[c].position, t[c].position + 3);
            k.insert(k.end(), {float(t[c].materials[0]), float(t[c].materials[2])});
            if (!one)
                k.insert(k.end(), t[c].weights, t[c].weights + 3);
        }
        return k;
    };
    std::multiset<Key> given, read;
    for (size_t t = 0; t + 2 < in.size(); t += 3)
        given.insert(keyOf(&in[t]));

    const TerrainCellMesh::Shared s = TerrainCellMesh::share(in.data(), in.size());
    ASSERT_GE(s.chunks.size(), 3u);
    uint32_t nextIndex = 0, nextVertex = 0;
    bool blendedSeen = false;
    for (const TerrainCellMesh::Chunk& c : s.chunks) {
        EXPECT_FALSE(blendedSeen && c.oneMaterial) << "a run of one material after a blended one";
        blendedSeen = blendedSeen || !c.oneMaterial;
        EXPECT_EQ(c.firstIndex, nextIndex);
        EXPECT_EQ(c.firstVertex, nextVertex);
        ASSERT_GT(c.indexCount, 0u);
        EXPECT_LE(c.indexCount, TerrainCellMesh::kChunkIndices);
        EXPECT_EQ(c.indexCount % 3, 0u);
        EXPECT_LE(c.lastIndex + 1, c.indexCount);
        for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount; i += 3) {
            TerrainVertex t[3];
            for (int k = 0; k < 3; ++k) {
                ASSERT_LE(s.indices[i + k], c.lastIndex);
                t[k] = s.vertices[c.firstVertex + s.indices[i + k]];
                for (int a = 0; a < 3; ++a) {
                    EXPECT_GE(t[k].position[a], c.lower[a]);
                    EXPECT_LE(t[k].position[a], c.upper[a]);
                }
            }
            EXPECT_EQ(c.oneMaterial, t[0].materials[2] == t[0].materials[0]);
            read.insert(keyOf(t));
        }
        nextIndex += c.indexCount;
        nextVertex += c.lastIndex + 1;
    }
    EXPECT_EQ(nextIndex, s.indices.size());
    EXPECT_EQ(nextVertex, s.vertices.size());
    EXPECT_TRUE(read == given);
}

// The cone of a run's faces tells whether a light far away along a
// direction sees every face's front: flat ground faces the sun whatever
// its height above the horizon; a run with a face wound against its
// corners' normals, or with faces turned every way, gets no cone.
TEST(TerrainCellMesh, RunsKnowWhichWayTheirFacesTurn) {
    std::vector<TerrainVertex> flat;
    for (int q = 0; q < 4; ++q) {
        const float x = float(q);
        for (auto [dx, dz, k] : {std::tuple{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 0, 0}, {1, 1, 1}, {0, 1, 2}})
            flat.push_back(corner(x + float(dx), float(dz), 3, 3, 3, k));
    }
    const auto chunkOf = [](const std::vector<TerrainVertex>& corners) {
        const TerrainCellMesh::Shared s = TerrainCellMesh::share(corners.data(), corners.size());
        EXPECT_EQ(s.chunks.size(), 1u);
        return s.chunks.empty() ? TerrainCellMesh::Chunk{} : s.chunks.front();
    };
    const TerrainCellMesh::Chunk ground = chunkOf(flat);
    EXPECT_NEAR(ground.coneAxis[1], 1.0f, 1e-5f);
    EXPECT_LT(ground.coneSine, 1e-3f);
    EXPECT_EQ(ground.lower[0], 0.0f);
    EXPECT_EQ(ground.upper[0], 4.0f);
    EXPECT_EQ(ground.upper[2], 1.0f);
    const struct {
        float towards[3];
        bool seen;
    } lights[] = {
        {{0.0f, 1.0f, 0.0f}, true},           // noon
        {{0.0f, 0.05f, 0.9987492f}, true},     // just above the horizon
        {{0.7071068f, 0.0f, 0.7071068f}, false},  // level with the ground
        {{0.0f, -1.0f, 0.0f}, false},         // from below
    };
    for (const auto& l : lights)
        EXPECT_EQ(ground.facesAllTowards(l.towards), l.seen) << l.towards[0] << " " << l.towards[1];

    std::vector<TerrainVertex> wrong = flat;
    std::swap(wrong[1], wrong[2]);  // one face wound the other way
    EXPECT_GE(chunkOf(wrong).coneSine, 1.0f);

    std::vector<TerrainVertex> ridge = flat;
    for (size_t i = 12; i < ridge.size(); ++i) {  // the last two quads face down, wound to match
        ridge[i].normal[1] = -1.0f;
        ridge[i].position[1] = -0.0f;
    }
    for (size_t t = 12; t < ridge.size(); t += 3)
        std::swap(ridge[t + 1], ridge[t + 2]);
    const TerrainCellMesh::Chunk both = chunkOf(ridge);
    EXPECT_GE(both.coneSine, 1.0f);
    const float noon[3] = {0, 1, 0};
    EXPECT_FALSE(both.facesAllTowards(noon));
}
