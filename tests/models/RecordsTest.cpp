/*
 * Checks the plain records behind a model on small hand-made data. The mesh records work out
 * submesh sizes, tell plain submeshes from morph bases and targets, clean and verify their
 * contents and derive tangents. The morph channel turns one value into weights for its targets. No
 * file is read, so a failure here points at the records and not at an importer.
 */
#include "models/MorphChannel.h"
#include "models/RawAnimatedMeshData.h"
#include "models/RawMorphData.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {
RawAnimatedMeshData threeSubmeshes() {
    RawAnimatedMeshData raw;
    raw.vertices.resize(10);
    // The first number is the submesh's first vertex. With 10 vertices, body has 0 to 3, smile 4
    // to 6 and hat 7 to 9.
    raw.submeshes = {{0, 0, 0, L"body"}, {4, 0, 0, L"smile"}, {7, 0, 0, L"hat"}};
    return raw;
}
}  // namespace

TEST(MeshRecords, SubmeshVertexCountsRunToTheNextStartOrTheEnd) {
    RawAnimatedMeshData raw = threeSubmeshes();
    EXPECT_EQ(raw.submeshVertexCount(0), 4);
    EXPECT_EQ(raw.submeshVertexCount(2), 3);
    // Index 3 is one past the last submesh and gives 0 instead of reading beyond the list.
    EXPECT_EQ(raw.submeshVertexCount(3), 0);
}

TEST(MeshRecords, PlainSubmeshesLeaveOutTargetsAndBasesByName) {
    RawAnimatedMeshData raw = threeSubmeshes();
    raw.submeshes.push_back({10, 0, 0, L"smile"});  // merely shares the target's name
    std::vector<RawMorphData> morphs(1);
    morphs[0].meshName = L"body";
    morphs[0].meshIndex = 0;
    morphs[0].channels.resize(1);
    morphs[0].channels[0].targets.push_back({1.0f, morphs[0].newTarget(L"smile")});
    // Body is out as the base and both submeshes named "smile" are out by name, which leaves the
    // hat at index 2.
    EXPECT_EQ(raw.plainSubmeshes(morphs), std::vector<int32_t>{2});
    EXPECT_EQ(raw.findSubmesh(morphs[0]), 0);

    // A copied record keeps its channels pointing at its own targets.
    RawMorphData copy = morphs[0];
    // Destroys the original together with its targets. A copy whose channel still pointed at them
    // would read freed memory on the next line.
    morphs.clear();
    EXPECT_EQ(copy.channels[0].targets[0].second->name, L"smile");
}

TEST(MeshRecords, SanitizeZeroesNonFiniteFloatsAndKeepsBones) {
    RawAnimatedMeshData raw;
    raw.vertices.resize(1);
    raw.vertices[0].tangent.y = std::nanf("");
    raw.vertices[0].uv.x = INFINITY;
    raw.vertices[0].bones[2] = -77;
    raw.sanitize();
    EXPECT_EQ(raw.vertices[0].tangent.y, 0.0f);
    EXPECT_EQ(raw.vertices[0].uv.x, 0.0f);
    EXPECT_EQ(raw.vertices[0].bones[2], -77);
}

TEST(MeshRecords, ConsistencyCheckRefusesBadRanges) {
    RawAnimatedMeshData raw;
    // One bone makes 0 the single valid bone index, so the 5 set further down is out of range.
    raw.skeleton.addBone("root", 0);
    raw.vertices.resize(3);
    raw.indices = {0, 1, 2};
    raw.submeshes = {{0, 0, 3, L"a"}};
    EXPECT_EQ(raw.checkConsistency(), "");
    raw.indices[1] = 3;
    EXPECT_NE(raw.checkConsistency(), "");
    // Each fault is undone before the next is made, so a refusal can be put down to the new one
    // alone.
    raw.indices[1] = 1;
    raw.submeshes[0].indexCount = 4;
    EXPECT_NE(raw.checkConsistency(), "");
    raw.submeshes[0].indexCount = 3;
    raw.vertices[1].bones[0] = 5;
    EXPECT_NE(raw.checkConsistency(), "");
    raw.vertices[1].bones[0] = 0;
    raw.vertices.resize(70000);  // one submesh past what 16-bit indices reach
    EXPECT_NE(raw.checkConsistency(), "");
}

TEST(MeshRecords, TangentsFollowTheUvDirection) {
    RawAnimatedMeshData raw;
    raw.vertices.resize(3);
    raw.vertices[0].position = {0, 0, 0};
    raw.vertices[1].position = {1, 0, 0};
    raw.vertices[2].position = {0, 1, 0};
    raw.vertices[1].uv = {1, 0};
    raw.vertices[2].uv = {0, 1};
    for (auto& v : raw.vertices)
        v.normal = {0, 0, 1};
    // The second triangle uses one vertex three times, so its edges and its UV area are zero and
    // dividing by that area would give no finite number. It shares vertex 0 with the good
    // triangle, whose tangent it must not spoil.
    raw.indices = {0, 1, 2, 0, 0, 0};  // the degenerate triangle adds nothing finite
    raw.submeshes = {{0, 0, 6, L"q"}};
    raw.computeTangents();
    for (auto& v : raw.vertices) {
        EXPECT_NEAR(v.tangent.x, 1.0f, 1e-6f);
        EXPECT_NEAR(v.bitangent.y, 1.0f, 1e-6f);
    }
}

struct EvaluateCase {
    std::vector<float> fullWeights;
    float value;
    std::vector<float> expected;  // slot 0 unused
};

TEST(MorphChannelEvaluate, WeightsOfTheTargets) {
    const EvaluateCase cases[] = {
        {{}, 0.5f, {9, 9, 9}},                   // nothing written
        {{1.0f}, 0.25f, {9, 0.25f, 9}},          // one target, a fraction of its full weight
        {{0.5f, 1.0f}, 0.75f, {9, 0.5f, 0.5f}},  // between an in-between and the last
        {{0.5f, 1.0f}, 0.5f, {9, 1.0f, 9}},      // exactly on a full weight: that target alone
        {{0.5f, 1.0f}, 1.0f, {9, 0.0f, 1.0f}},   // exactly on the last
        {{0.5f}, 0.8f, {9, 1.0f, 9}},            // past the last full weight: full strength
        {{0.5f, 1.0f}, -3.0f, {9, 0.0f, 9}},     // clamped to 0
    };
    for (const EvaluateCase& c : cases) {
        RawMorphData owner;
        MorphChannel channel;
        // Slot i + 1 belongs to target i. The owner is new in each case, so its first target gets
        // slot 1 again.
        for (float f : c.fullWeights)
            channel.targets.push_back({f, owner.newTarget(L"t")});
        // Filled with 9, a value evaluate does not produce in these cases, so a 9 left over shows
        // a slot that was not written. At 0.75 between 0.5 and 1.0 both targets get 0.5 and slot 0
        // keeps its 9.
        std::vector<float> weights(3, 9.0f);
        channel.evaluate(c.value, weights);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FALSE(std::isnan(weights[i]));
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << "value " << c.value << " slot " << i;
        }
    }
}
