/*
 * Tests FBXImporter on scenes built in memory, with no file or parser involved. The helpers fill
 * an FbxSceneFacts with a small skeleton and mesh, each test adjusts the facts it is about, and
 * the scene is then moved into the importer. All changes must come before that move. The results
 * are read from the mesh record or the clip.
 */
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/RawAnimatedMeshData.h"
#include "support/LogCapture.h"
#include <gtest/gtest.h>

namespace {
// A skeleton root with one bone and a triangle mesh of n control points.
FbxSceneFacts sceneWithMesh(size_t points) {
    FbxSceneFacts s;
    // Node 0 is there from the start and serves as the parent, so Root becomes node 1, Arm node 2
    // and Mesh node 3. Tests use these numbers directly; as bones, Root and Arm are 0 and 1.
    int32_t root = s.addNode("Root", 0, FbxSceneFacts::kSkeleton);
    s.addNode("Arm", root, FbxSceneFacts::kSkeleton);
    int32_t node = s.addNode("Mesh", 0, FbxSceneFacts::kMesh);
    FbxSceneFacts::Mesh m;
    m.node = node;
    for (size_t i = 0; i < points; ++i)
        m.controlPoints.push_back({double(i), 0, 0});
    // Node and mesh refer to each other by index, so both sides are set. Index 0 holds because
    // this is the first mesh added.
    s.nodes[size_t(node)].mesh = 0;
    s.meshes.push_back(m);
    return s;
}
// The three lists run in parallel, one entry per corner, and must grow together. A UV index of -1
// means the corner has none.
void addTriangle(FbxSceneFacts::Mesh& m, int a, int b, int c, int uvA = -1, int uvB = -1, int uvC = -1) {
    m.polygonVertices.insert(m.polygonVertices.end(), {a, b, c});
    m.cornerUvIndices.insert(m.cornerUvIndices.end(), {uvA, uvB, uvC});
    m.cornerNormals.insert(m.cornerNormals.end(), {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
}
}  // namespace

TEST(FbxImporterScene, CornersReverseAndUvIndicesSplitVertices) {
    FbxSceneFacts s = sceneWithMesh(4);
    FbxSceneFacts::Mesh& m = s.meshes[0];
    m.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    addTriangle(m, 0, 1, 2, 0, 1, 2);
    addTriangle(m, 2, 1, 3, 3, 1, 3);  // point 2 with a second UV index
    // Corner 3 is the first corner of the second triangle, where point 2 is met with its second UV
    // index.
    m.cornerNormals[3] = {1, 0, 0};
    FBXImporter importer(std::move(s));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    // The first corner stays and the other two swap: 0, 1, 2 becomes 0, 2, 1. In the second
    // triangle point 2 is now vertex 4, so 2, 1, 3 becomes 4, 3, 1.
    EXPECT_EQ(raw.indices, (std::vector<uint16_t>{0, 2, 1, 4, 3, 1}));
    ASSERT_EQ(raw.vertices.size(), 5u);
    EXPECT_EQ(raw.vertices[4].position, raw.vertices[2].position);
    EXPECT_EQ(raw.vertices[4].normal, glm::vec3(1, 0, 0));  // its own corner's normal
    EXPECT_EQ(raw.vertices[2].normal, glm::vec3(0, 0, 1));
    EXPECT_EQ(raw.vertices[4].uv, glm::vec2(1, 0));  // (1, 1) with v flipped
}

TEST(FbxImporterScene, FirstFourInfluencesKeptUnnormalised) {
    FbxSceneFacts s = sceneWithMesh(3);
    addTriangle(s.meshes[0], 0, 1, 2);
    std::vector<FbxSceneFacts::Cluster> skin;
    // Six clusters all pull on point 0 with weights 0.1 to 0.6. Keeping 0.1 to 0.4 shows that
    // cluster order decides, not the size of the weight.
    for (int i = 0; i < 6; ++i) {
        FbxSceneFacts::Cluster c;
        c.linkNode = 1 + (i % 2);  // Root, Arm, Root, ...
        c.indices = {0};
        c.weights = {0.1 * (i + 1)};
        skin.push_back(c);
    }
    s.meshes[0].skins.push_back(skin);
    FBXImporter importer(std::move(s));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    EXPECT_NEAR(raw.vertices[0].weights.x, 0.1f, 1e-6f);
    EXPECT_NEAR(raw.vertices[0].weights.w, 0.4f, 1e-6f);
    EXPECT_EQ(raw.vertices[0].bones[1], 1);
    // A point that no cluster names keeps zero weights.
    EXPECT_EQ(raw.vertices[1].weights, glm::vec4(0.0f));
}

TEST(FbxImporterScene, MaterialSlotsByFirstAppearanceOrAllZero) {
    for (bool byPolygon : {true, false}) {
        FbxSceneFacts s = sceneWithMesh(6);
        FbxSceneFacts::Mesh& m = s.meshes[0];
        addTriangle(m, 0, 1, 2);
        addTriangle(m, 3, 4, 5);
        m.materialByPolygon = byPolygon;
        // Material 7 is met first and gets slot 0, and 2 gets slot 1. The triangles share no
        // points, so vertex 3 shows the second polygon's slot alone.
        m.polygonMaterials = {7, 2};
        FBXImporter importer(std::move(s));
        RawAnimatedMeshData raw;
        ASSERT_TRUE(importer.loadAnimatedMesh(raw));
        EXPECT_EQ(raw.vertices[0].material, 0.0f);
        EXPECT_EQ(raw.vertices[3].material, byPolygon ? 1.0f : 0.0f);
    }
}

TEST(FbxImporterScene, MeshPastSixteenBitIndicesIsRefused) {
    LogCapture log;
    // Points 0 to 65536 are needed, and the last is one more than a 16-bit index can hold.
    FbxSceneFacts s = sceneWithMesh(65537);
    addTriangle(s.meshes[0], 0, 1, 65536);
    FBXImporter importer(std::move(s));
    RawAnimatedMeshData raw;
    EXPECT_FALSE(importer.loadAnimatedMesh(raw));
    // A refused mesh leaves no half-built submesh behind.
    EXPECT_TRUE(raw.submeshes.empty());
    EXPECT_TRUE(log.contains(L"more than 16-bit indices address"));
}

TEST(FbxImporterScene, InvisibleMeshesAndOutOfRangeCornersAreLeftOut) {
    FbxSceneFacts s = sceneWithMesh(3);
    addTriangle(s.meshes[0], 0, 1, 9);  // names no control point: dropped
    addTriangle(s.meshes[0], 0, 1, 2);
    int32_t hidden = s.addNode("Hidden", 0, FbxSceneFacts::kMesh);
    s.nodes[size_t(hidden)].visibility = 0.0;
    // The hidden node shares the visible node's mesh, so its visibility is the one reason to leave
    // it out.
    s.nodes[size_t(hidden)].mesh = 0;
    FBXImporter importer(std::move(s));
    EXPECT_EQ(importer.getMeshNodes().size(), 1u);
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    // The bad triangle goes as a whole, not just its bad corner, and the hidden node adds no
    // second copy.
    EXPECT_EQ(raw.indices.size(), 3u);
}

TEST(FbxImporterScene, ResamplingAndTimingOfKeys) {
    FbxSceneFacts::Curve c{{0.0, 0.1}, {0.0f, 3.0f}};
    FbxSceneFacts::Curve r = FBXImporter::resample(c);
    // The curve rises by 3 over three frames, so the values are 0, 1, 2 and 3.
    ASSERT_EQ(r.times.size(), 4u);  // 0, 1/30, 2/30, 0.1
    EXPECT_NEAR(r.values[1], 1.0f, 1e-5f);
    EXPECT_DOUBLE_EQ(r.times.back(), 0.1);
    EXPECT_TRUE(FBXImporter::resample({}).times.empty());
    // A wild end time is capped, not allocated.
    FbxSceneFacts::Curve wild{{0.0, 1e30}, {0.0f, 1.0f}};
    // The cap is one day at 30 frames a second, 2592000 intervals plus the closing key.
    EXPECT_LE(FBXImporter::resample(wild).times.size(), size_t(30 * 86400 + 1));

    FbxSceneFacts s = sceneWithMesh(0);
    s.layers.push_back({"Take"});
    // The stack lists its layers by index, and the slot set below holds a curve index for layer 0,
    // so each 0 refers to the entry just pushed.
    s.stacks.push_back({"Stack", {0}});
    s.curves.push_back({{0.0, 1.0 / 30.0}, {0.0f, 2.0f}});
    s.nodes[2].slots(0)[FbxSceneFacts::kScaleY] = 0;  // Arm: only scaling Y is keyed
    FBXImporter importer(std::move(s));
    Animation clip;
    ASSERT_TRUE(importer.loadAnimation(clip));
    ASSERT_NE(clip.getChannel(1), nullptr);
    EXPECT_EQ(clip.getChannel(0), nullptr);
    EXPECT_EQ(clip.getKeyCount(), 2);
    EXPECT_FLOAT_EQ(clip.getChannel(1)->keys[1].scale.y, 2.0f);
    // Components without a curve keep the node's own value, here a scale of 1, in keys made for
    // another component.
    EXPECT_FLOAT_EQ(clip.getChannel(1)->keys[1].scale.x, 1.0f);
    EXPECT_FLOAT_EQ(clip.getChannel(1)->keys[1].time, 1.0f / 30.0f);
}
