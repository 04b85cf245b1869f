#include "models/FBXImporter.h"
#include "models/MorphChannelSet.h"
#include "models/MorphTargets.h"
#include "models/RawAnimatedMeshData.h"
#include <gtest/gtest.h>

namespace {
std::string fixture(const std::string& name) {
    return std::string(VORRICK_SOURCE_DIR) + "/tests/models/fixtures/" + name;
}
MorphChannelSet setOf(std::initializer_list<float> weights) {
    MorphChannelSet s;
    s.resize(weights.size());
    size_t i = 0;
    for (float w : weights)
        s.entries[i++].weight = w;
    return s;
}
}  // namespace

TEST(MorphChannelSets, BlendTowardClampsHoldsAndFlagsChanges) {
    MorphChannelSet a = setOf({0.2f, 0.4f, 0.9f});
    MorphChannelSet b = setOf({1.0f, 0.4f, 2.0f});
    a.entries[1].held = true;
    a.blendToward(b, 0.0f);
    EXPECT_FALSE(a.changed);
    a.blendToward(b, 1.0f);
    EXPECT_TRUE(a.changed);
    EXPECT_FLOAT_EQ(a.entries[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(a.entries[1].weight, 0.4f);  // held
    EXPECT_FLOAT_EQ(a.entries[2].weight, 1.0f);  // clamped
    a.changed = false;
    a.blendToward(b, 1.0f);
    EXPECT_FALSE(a.changed);  // nothing moved
}

TEST(MorphChannelSets, BaseShapeWeightIsWhatTheTargetsLeave) {
    RawMorphData owner;
    std::vector<MorphChannel> channels(2);
    channels[0].targets.push_back({1.0f, owner.newTarget(L"a")});
    channels[1].targets.push_back({1.0f, owner.newTarget(L"b")});
    MorphChannelSet set;
    set.bind(nullptr, channels);
    struct Case {
        float a, b, base;
    } cases[] = {{0.7f, 0.6f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f, 0.5f}};
    for (const Case& c : cases) {
        set.entries[0].weight = c.a;
        set.entries[1].weight = c.b;
        std::vector<float> weights(3, 0.0f);
        set.evaluateWeights(weights);
        EXPECT_NEAR(weights[0], c.base, 1e-6f);
        EXPECT_NEAR(weights[1], c.a, 1e-6f);
    }
}

TEST(MorphTargetBuffers, DifferencesAndDeformationFromTheBlendShapeFixture) {
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture("blend_shape.fbx")));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    std::vector<RawMorphData> morphs;
    ASSERT_TRUE(importer.loadMorphData(raw, morphs));
    ASSERT_EQ(morphs.size(), 1u);
    std::vector<MorphVertex> targets = MorphTargets::build(raw, morphs[0]);
    ASSERT_EQ(targets.size(), 3u * 3u);    // V 3, T 2
    EXPECT_FLOAT_EQ(targets[3].py, 0.5f);  // SmileHalf lifts by half
    EXPECT_FLOAT_EQ(targets[6].py, 1.0f);  // Smile by one
    std::vector<MorphVertex> out = MorphTargets::deform(targets, 3, {0.5f, 0.0f, 0.5f});
    for (size_t v = 0; v < 3; ++v)
        EXPECT_FLOAT_EQ(out[v].py, targets[v].py + 0.5f * targets[6 + v].py);

    // A target without geometry of its own has no difference (not minus the base).
    RawMorphData lonely = morphs[0];
    lonely.targetGeometry.assign(lonely.targetGeometry.size(), MorphVertex{});
    for (size_t k = 0; k < 2; ++k)
        for (size_t v = 0; v < 3; ++v)
            lonely.targetGeometry[k * 3 + v].set(raw.vertices[v].position, raw.vertices[v].normal);
    std::vector<MorphVertex> flat = MorphTargets::build(raw, lonely);
    ASSERT_EQ(flat.size(), 9u);
    for (size_t i = 3; i < flat.size(); ++i)
        EXPECT_EQ(flat[i].position(), glm::vec3(0.0f)) << i;
}

TEST(MorphTargetBuffers, TargetOfAnotherVertexCountIsIgnored) {
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture("blend_shape.fbx")));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    raw.vertices.push_back(raw.vertices.back());  // the last submesh ("Smile") grows by one
    std::vector<RawMorphData> morphs;
    ASSERT_TRUE(importer.loadMorphData(raw, morphs));
    std::vector<MorphVertex> targets = MorphTargets::build(raw, morphs[0]);
    ASSERT_EQ(targets.size(), 9u);
    for (size_t v = 0; v < 3; ++v)
        EXPECT_EQ(targets[6 + v].position(), glm::vec3(0.0f)) << v;  // refused: no difference
    EXPECT_FLOAT_EQ(targets[3].py, 0.5f);
}
