/*
 * Follows morph weights from the channel sets to the deformed vertices. Channel sets turn channel
 * weights into one weight for the base and one for each target; MorphTargets stores the targets as
 * differences from the base; MorphMesh splits a file into plain submeshes and morphed parts;
 * MorphDeformManager collects a job for a part whose weights moved. The manager is shared by the
 * whole process, so the tests compare its counts with those taken at their start and collect
 * pending jobs before they look for new ones.
 */
#include "ModelFixtures.h"
#include "core/ContentManager.h"
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/ModelLoader.h"
#include "models/MorphChannelSet.h"
#include "models/MorphDeformManager.h"
#include "models/MorphMesh.h"
#include "models/MorphModel.h"
#include "models/MorphTargets.h"
#include "models/RawAnimatedMeshData.h"
#include "support/LogCapture.h"
#include <gtest/gtest.h>
#include <memory>

namespace {
// Weights go in as given, without clamping, so a test can start from or blend toward a value
// outside 0 to 1.
MorphChannelSet setOf(std::initializer_list<float> weights) {
    MorphChannelSet s;
    s.resize(weights.size());
    size_t i = 0;
    for (float w : weights)
        s.entries[i++].weight = w;
    return s;
}

// The blend-shape fixture's mesh and its one set of targets, as the morph
// mesh reads them.
::testing::AssertionResult readBlendShape(RawAnimatedMeshData& raw, std::vector<RawMorphData>& morphs) {
    // The order matters: loadMorphData takes the mesh that loadAnimatedMesh has filled, and the
    // short-circuiting conditions stop at the first step that fails.
    FBXImporter importer;
    if (!importer.open(fixture("blend_shape.fbx")) || !importer.loadAnimatedMesh(raw) ||
        !importer.loadMorphData(raw, morphs))
        return ::testing::AssertionFailure() << "the fixture did not read";
    // Callers index morphs[0] without a check of their own, so any other number of sets has to
    // fail here.
    if (morphs.size() != 1u)
        return ::testing::AssertionFailure() << morphs.size() << " target sets";
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(MorphChannelSets, BlendTowardClampsHoldsAndFlagsChanges) {
    MorphChannelSet a = setOf({0.2f, 0.4f, 0.9f});
    MorphChannelSet b = setOf({1.0f, 0.4f, 2.0f});
    a.entries[1].held = true;
    // With an amount of 0 no weight moves, although two of the three differ from those in b, so
    // the flag has to stay down.
    a.blendToward(b, 0.0f);
    EXPECT_FALSE(a.changed);
    // An amount of 1 goes the whole way: 0.2 becomes 1.0, and 0.9 heads for 2.0 but stops at 1.0.
    a.blendToward(b, 1.0f);
    EXPECT_TRUE(a.changed);
    EXPECT_FLOAT_EQ(a.entries[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(a.entries[1].weight, 0.4f);  // held
    EXPECT_FLOAT_EQ(a.entries[2].weight, 1.0f);  // clamped
    // Lowered by hand so that the next check sees the second blend alone. That blend still aims
    // the last entry at 2.0, but the clamped result equals the 1.0 already there, which must not
    // count as a change.
    a.changed = false;
    a.blendToward(b, 1.0f);
    EXPECT_FALSE(a.changed);  // nothing moved
}

TEST(MorphChannelSets, BaseShapeWeightIsWhatTheTargetsLeave) {
    RawMorphData owner;
    // The channels refer to targets that the owner holds, so the owner has to live as long as they
    // do. Target "a" takes weight slot 1 and "b" slot 2, because slot 0 belongs to the base.
    std::vector<MorphChannel> channels(2);
    channels[0].targets.push_back({1.0f, owner.newTarget(L"a")});
    channels[1].targets.push_back({1.0f, owner.newTarget(L"b")});
    MorphChannelSet set;
    set.bind(nullptr, channels);
    struct Case {
        // The base gets 1 minus the sum of the targets, but not less than 0: 0.25 and 0.25 leave
        // 0.5, while 0.7 and 0.6 add up to 1.3 and leave 0 instead of -0.3.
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
    RawAnimatedMeshData raw;
    std::vector<RawMorphData> morphs;
    ASSERT_TRUE(readBlendShape(raw, morphs));
    std::vector<MorphVertex> targets = MorphTargets::build(raw, morphs[0]);
    // The buffer holds the base's block of V vertices first, then one block of V for each of the T
    // targets: 3 * (2 + 1) = 9. Target k, counted from 0, starts at (k + 1) * 3, which is why the
    // next checks read 3 and 6.
    ASSERT_EQ(targets.size(), 3u * 3u);    // V 3, T 2
    EXPECT_FLOAT_EQ(targets[3].py, 0.5f);  // SmileHalf lifts by half
    EXPECT_FLOAT_EQ(targets[6].py, 1.0f);  // Smile by one
    // The first weight is the base's and does not scale it: the expected height is the whole base
    // vertex plus half of Smile's difference. Scaling the base by 0.5 as well would shrink the
    // mesh toward the origin.
    std::vector<MorphVertex> out = MorphTargets::deform(targets, 3, {0.5f, 0.0f, 0.5f});
    for (size_t v = 0; v < 3; ++v)
        EXPECT_FLOAT_EQ(out[v].py, targets[v].py + 0.5f * targets[6 + v].py);

    // A target without geometry of its own has no difference (not minus the base).
    RawMorphData lonely = morphs[0];
    // The target geometry has no block for the base, so target k starts at k * 3 here and one
    // block later in the built buffer. Giving both targets the base's own positions and normals
    // must make their differences zero.
    lonely.targetGeometry.assign(lonely.targetGeometry.size(), MorphVertex{});
    for (size_t k = 0; k < 2; ++k)
        for (size_t v = 0; v < 3; ++v)
            lonely.targetGeometry[k * 3 + v].set(raw.vertices[v].position, raw.vertices[v].normal);
    std::vector<MorphVertex> flat = MorphTargets::build(raw, lonely);
    ASSERT_EQ(flat.size(), 9u);
    // Starts at 3 to skip the base's block, which holds real positions and not differences.
    for (size_t i = 3; i < flat.size(); ++i)
        EXPECT_EQ(flat[i].position(), glm::vec3(0.0f)) << i;
}

TEST(MorphTargetBuffers, TargetOfAnotherVertexCountIsIgnored) {
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture("blend_shape.fbx")));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(importer.loadAnimatedMesh(raw));
    // Has to happen between the two loads: loadMorphData receives the enlarged mesh and so meets a
    // Smile of 4 vertices against a base of 3. SmileHalf still fits and keeps its difference,
    // which the last check confirms.
    raw.vertices.push_back(raw.vertices.back());  // the last submesh ("Smile") grows by one
    std::vector<RawMorphData> morphs;
    ASSERT_TRUE(importer.loadMorphData(raw, morphs));
    std::vector<MorphVertex> targets = MorphTargets::build(raw, morphs[0]);
    ASSERT_EQ(targets.size(), 9u);
    for (size_t v = 0; v < 3; ++v)
        EXPECT_EQ(targets[6 + v].position(), glm::vec3(0.0f)) << v;  // refused: no difference
    EXPECT_FLOAT_EQ(targets[3].py, 0.5f);
}

namespace {
// Triangle meshes under the scene root, in order; a mesh named in `blend`
// gets one channel whose single target is `target`.
FbxSceneFacts sceneOfMeshes(const std::vector<std::pair<std::string, int>>& meshes, const std::string& blend,
                            const std::string& target) {
    // Triangles share no control points, so a mesh of n triangles gives 3n vertices and 3n
    // indices. The tests rely on this when they expect counts and offsets.
    FbxSceneFacts s;
    s.addNode("Root", 0, FbxSceneFacts::kSkeleton);
    for (const auto& [name, triangles] : meshes) {
        int32_t node = s.addNode(name, 0, FbxSceneFacts::kMesh);
        FbxSceneFacts::Mesh m;
        m.node = node;
        for (int t = 0; t < triangles; ++t) {
            // The target is the same shape moved up by 1 in y. Given as many triangles as its
            // base, it therefore differs from it by exactly 1 in y at every vertex.
            double lift = name == target ? 1.0 : 0.0;
            for (int c = 0; c < 3; ++c) {
                // Corners 0, 1 and 2 lie at (0, 0), (1, 0) and (0, 1) in x and y; z is the
                // triangle's number, which keeps the triangles apart.
                m.controlPoints.push_back({double(c == 1), double(c == 2) + lift, double(t)});
                m.polygonVertices.push_back(t * 3 + c);
                m.cornerUvIndices.push_back(-1);
                m.cornerNormals.push_back({0, 0, 1});
            }
        }
        if (name == blend) {
            FbxSceneFacts::BlendChannel channel;
            channel.targetNames = {target};
            channel.fullWeights = {100.0};
            m.blendShapes.push_back({channel});
        }
        // Taken before the push, when the size is still the index this mesh is about to get. After
        // the push it would be one too high.
        s.nodes[size_t(node)].mesh = int32_t(s.meshes.size());
        s.meshes.push_back(m);
    }
    return s;
}
}  // namespace

TEST(MorphMeshes, PartsAndPlainSubmeshesFromTheBlendShapeFixture) {
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture("blend_shape.fbx")));
    MorphMesh mesh;
    ASSERT_TRUE(mesh.loadWithImporter(importer, "blend_shape.fbx"));
    // The two targets are meshes of the file too, yet in neither list.
    EXPECT_EQ(mesh.getSubmeshCount(0), 0);
    // List 0 counts the plain submeshes and list 1 the morphed parts; an index past those two
    // gives 0.
    ASSERT_EQ(mesh.getSubmeshCount(1), 1);
    EXPECT_EQ(mesh.getSubmeshCount(2), 0);
    const SubmeshMorph& part = *mesh.parts()[0];
    EXPECT_EQ(part.name, L"Face");
    EXPECT_EQ(part.targetCount, 2);
    EXPECT_EQ(part.vertexCount, 3);
    EXPECT_EQ(part.indexCount, 3);
    ASSERT_EQ(part.targetData.size(), 9u);
    EXPECT_FLOAT_EQ(part.targetData[3].py, 0.5f);
    ASSERT_EQ(part.channels().size(), 1u);
    // Both targets sit on a single channel, SmileHalf as the in-between on the way to Smile, so
    // one weight drives the two.
    EXPECT_EQ(part.channels()[0].targets.size(), 2u);
    EXPECT_EQ(mesh.findSubmesh(L"Face"), 0);
    EXPECT_EQ(mesh.findSubmesh(L"Smile"), -1);
    EXPECT_NE(mesh.getAnimation(L"Grin"), nullptr);
}

TEST(MorphMeshes, PlainSubmeshesComeFirstAndPartsFindTheirBaseBehindEmptyMeshes) {
    // "Empty" has no polygons, so it gives no submesh: the base's place among
    // the submeshes differs from its place among the mesh nodes.
    FbxSceneFacts s = sceneOfMeshes({{"Empty", 0}, {"Hat", 1}, {"Face", 2}, {"Body", 3}, {"Grin", 2}}, "Face", "Grin");
    FBXImporter importer(s);
    MorphMesh mesh;
    ASSERT_TRUE(mesh.loadWithImporter(importer, "scene"));
    // Of the five meshes Hat and Body are plain. Face is the part, Grin is its target and Empty
    // yields nothing.
    ASSERT_EQ(mesh.getSubmeshCount(0), 2);
    ASSERT_EQ(mesh.getSubmeshCount(1), 1);
    EXPECT_EQ(mesh.getTotalSubmeshCount(), 3);
    // Indices run through the plain submeshes first and go on with the parts, whatever the order
    // in the file: Face stands before Body there but comes after it here.
    EXPECT_EQ(mesh.findSubmesh(L"Hat"), 0);
    EXPECT_EQ(mesh.findSubmesh(L"Body"), 1);
    EXPECT_EQ(mesh.findSubmesh(L"Face"), 2);
    EXPECT_EQ(mesh.findSubmesh(L"Grin"), -1);
    const Submesh& body = mesh.plainSubmeshes()[1];
    EXPECT_EQ(body.vertexStart, 3);  // after the hat's three, in the plain buffer
    EXPECT_EQ(body.indexStart, 3);
    EXPECT_EQ(body.indexCount, 9);
    const SubmeshMorph& face = *mesh.parts()[0];
    EXPECT_EQ(face.name, L"Face");
    EXPECT_EQ(face.vertexCount, 6);
    // Parts are counted in a vertex range of their own, so the Hat's vertices ahead of Face in the
    // file do not shift it.
    EXPECT_EQ(face.vertexOffset, 0);
    // Two triangles give 6 vertices, and the base's block plus one target's makes 12. Grin's
    // differences fill 6 to 11.
    ASSERT_EQ(face.targetData.size(), 12u);
    for (size_t v = 6; v < 12; ++v)
        EXPECT_FLOAT_EQ(face.targetData[v].py, 1.0f) << v;  // Grin lifts every vertex by one

    // A file without blend shapes has no parts: every mesh is plain.
    FBXImporter plainImporter(sceneOfMeshes({{"Hat", 1}, {"Body", 1}}, "", ""));
    MorphMesh plainMesh;
    ASSERT_TRUE(plainMesh.loadWithImporter(plainImporter, "plain"));
    EXPECT_EQ(plainMesh.getSubmeshCount(0), 2);
    EXPECT_EQ(plainMesh.getSubmeshCount(1), 0);
    EXPECT_EQ(plainMesh.morphVertexCount(), 0);
}

// Blend shapes on a mesh without polygons deform nothing: the model loads
// with its other meshes, the shapes are left out and the log says so.
TEST(MorphMeshes, BlendShapesOnABaseWithoutPolygonsAreLeftOut) {
    // Set up before the load, since the message is written while the mesh is being read.
    LogCapture log;
    FBXImporter importer(sceneOfMeshes({{"Empty", 0}, {"Hat", 1}, {"Grin", 2}}, "Empty", "Grin"));
    MorphMesh mesh;
    ASSERT_TRUE(mesh.loadWithImporter(importer, "scene"));
    EXPECT_EQ(mesh.getSubmeshCount(1), 0);
    EXPECT_EQ(mesh.findSubmesh(L"Hat"), 0);
    EXPECT_EQ(mesh.morphVertexCount(), 0);
    EXPECT_TRUE(log.contains(L"base without polygons"));
}

TEST(MorphMeshes, PartWithoutFittingGeometryRefusesTheMesh) {
    RawAnimatedMeshData raw;
    std::vector<RawMorphData> morphs;
    ASSERT_TRUE(readBlendShape(raw, morphs));
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. One moves
        // the base index out of range; the other leaves 2 target vertices where two targets of 3
        // vertices need 6.
        void (*spoil)(RawMorphData&);
    } cases[] = {
        {"base past the submeshes", [](RawMorphData& m) { m.meshIndex = 99; }},
        {"geometry short", [](RawMorphData& m) { m.targetGeometry.resize(2); }},
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy, so that the second case does not also carry the first one's
        // damage.
        std::vector<RawMorphData> spoilt = morphs;
        c.spoil(spoilt[0]);
        MorphMesh mesh;
        std::string fault;
        EXPECT_FALSE(mesh.build(raw, spoilt, fault)) << c.what;
        EXPECT_FALSE(fault.empty()) << c.what;
        // A refused build must not leave a half-made part behind for a caller that goes on to
        // draw.
        EXPECT_EQ(mesh.getSubmeshCount(1), 0) << c.what;
    }
}

TEST(MorphDeformation, ChangedSetsAreDeformedOnceAndModelsRegisterWhileAlive) {
    LogCapture log;
    ContentManager content;
    ModelLoader loader(&content);
    MorphDeformManager& pass = MorphDeformManager::shared();
    // Other models may be registered with the shared manager already, so the later checks compare
    // with these counts and not with zero.
    const size_t before = pass.modelCount();
    const int64_t verticesBefore = pass.totalVertexCount();
    std::unique_ptr<IObjectModel> loaded(loader.loadMorphModel(fixture("blend_shape.fbx")));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getModelKind(), eModelKindMorph);
    auto* model = static_cast<MorphModel*>(loaded.get());
    EXPECT_TRUE(pass.isRegistered(model));
    EXPECT_EQ(model->getMorphVertexCount(), 3);
    ASSERT_EQ(model->getChannelSets().size(), 1u);

    // Every part is deformed once at first, then only after a weight moved.
    std::vector<MorphDeformManager::Job> jobs = pass.collectChanged();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].model, model);
    EXPECT_EQ(jobs[0].weights, (std::vector<float>{1.0f, 0.0f, 0.0f}));
    // Collecting also marks the sets as done, so a second call without a weight change in between
    // finds nothing.
    EXPECT_TRUE(pass.collectChanged().empty());
    // The targets reach full strength at 0.5 and 1.0, so 0.75 gives each (0.75 - 0.5) / (1.0 -
    // 0.5) = 0.5. Together they make 1, which leaves 0 for the base.
    model->getChannelSets()[0].setWeight(0, 0.75f);  // halfway from the in-between to the full target
    jobs = pass.collectChanged();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].weights.size(), 3u);
    EXPECT_NEAR(jobs[0].weights[0], 0.0f, 1e-6f);
    EXPECT_NEAR(jobs[0].weights[1], 0.5f, 1e-6f);
    EXPECT_NEAR(jobs[0].weights[2], 0.5f, 1e-6f);

    std::unique_ptr<IObjectModel> copy(loader.copyModel(*loaded));
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<MorphModel*>(copy.get());
    EXPECT_EQ(copied->getMorphMesh(), model->getMorphMesh());
    EXPECT_TRUE(pass.isRegistered(copied));
    // The mesh is shared, yet its 3 vertices count once for each model, since each is deformed
    // with its own weights: 3 + 3 = 6.
    EXPECT_EQ(pass.totalVertexCount(), verticesBefore + 6);
    ASSERT_EQ(pass.collectChanged().size(), 1u);  // the copy's first deformation

    // A model without a set for a part is skipped with a message.
    copied->getChannelSets().clear();
    // Gives the intact model a change to collect. The single job then shows that skipping the copy
    // does not stop the pass for the others.
    model->getChannelSets()[0].setWeight(0, 0.25f);
    jobs = pass.collectChanged();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].model, model);
    EXPECT_TRUE(log.contains(L"Palette Index Invalid!"));

    // Destroying a model takes it off the manager's list. Were it left there, the next pass would
    // reach a dead object.
    copy.reset();
    loaded.reset();
    EXPECT_EQ(pass.modelCount(), before);
    EXPECT_EQ(loader.loadMorphModel(fixture("missing.fbx")), nullptr);
    EXPECT_EQ(pass.modelCount(), before);
}

TEST(MorphDeformation, DispatchesAreSplitAboveTheGroupLimit) {
    using Range = MorphDeformManager::GroupRange;
    // The product is the largest vertex count that fits one dispatch. The table shows the
    // rounding: 64 vertices fill one group and 65 need two, while one vertex past the product
    // opens a second range whose first group is 65535.
    const uint32_t perDispatch = MorphDeformManager::kMaxGroupsPerDispatch * MorphDeformManager::kThreadsPerGroup;
    struct Case {
        uint32_t vertices;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {
        {0, {}},
        {1, {{0, 1}}},
        {64, {{0, 1}}},
        {65, {{0, 2}}},
        {perDispatch, {{0, 65535}}},
        {perDispatch + 1, {{0, 65535}, {65535, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const Range& r : MorphDeformManager::splitGroups(c.vertices))
            got.push_back({r.first, r.count});
        EXPECT_EQ(got, c.ranges) << c.vertices;
    }
}

TEST(MorphDeformation, ShippedHandsBlendTheirPalettesAsHeldWeights) {
    LogCapture log;
    ContentManager content;
    ModelLoader loader(&content);
    std::unique_ptr<IObjectModel> loaded(
        loader.loadMorphModel(std::string(VORRICK_SOURCE_DIR) + "/Assets/Models/Hands/hands.fbx"));
    ASSERT_NE(loaded, nullptr);
    auto* hands = static_cast<MorphModel*>(loaded.get());
    const MorphMesh& mesh = *hands->getMorphMesh();
    ASSERT_EQ(mesh.getSubmeshCount(1), 1);
    EXPECT_EQ(mesh.getSubmeshCount(0), 0);  // the two targets are drawn by no list
    EXPECT_EQ(mesh.findSubmesh(L"Hands"), 0);
    ASSERT_EQ(hands->getChannelSets().size(), 1u);
    // Takes away the first deformation that a new model has pending, so that the loop sees jobs
    // caused by the palette alone.
    MorphDeformManager::shared().collectChanged();

    struct Case {
        // Weights are clamped to 0 to 1 before the base gets the rest: 2 and -1 become 1 and 0 and
        // leave the base nothing, while 0 and 0.5 leave it 0.5. Neighbouring cases differ even
        // after clamping, so there is a change to collect for each.
        float first, second;
        std::vector<float> weights;  // base, broad, slender
    } cases[] = {{1.0f, 0.0f, {0.0f, 1.0f, 0.0f}}, {0.0f, 0.5f, {0.5f, 0.0f, 0.5f}}, {2.0f, -1.0f, {0.0f, 1.0f, 0.0f}}};
    for (const Case& c : cases) {
        hands->setPaletteWeights(c.first, c.second);
        std::vector<MorphDeformManager::Job> jobs = MorphDeformManager::shared().collectChanged();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].weights, c.weights);
    }
    // Held: the blend tree's weights leave them alone.
    MorphChannelSet& set = hands->getChannelSets()[0];
    EXPECT_TRUE(set.entries[0].held && set.entries[1].held);
    MorphChannelSet zero;
    zero.resize(2);
    // A full blend toward zero would bring a free entry from 1 down to 0. The first weight keeps
    // the 1.0 of the last case, and the flag stays down because nothing moved.
    set.blendToward(zero, 1.0f);
    EXPECT_FLOAT_EQ(set.entries[0].weight, 1.0f);
    EXPECT_FALSE(set.changed);

    // Broad hands are wider than the base, never longer (they lie along z).
    const SubmeshMorph& part = *mesh.parts()[0];
    // Weight slot 1 at full strength is the broad target alone.
    std::vector<MorphVertex> broad = MorphTargets::deform(part.targetData, size_t(part.vertexCount), {0, 1, 0});
    glm::vec3 baseSize(0.0f), broadSize(0.0f);
    for (int32_t v = 0; v < part.vertexCount; ++v) {
        // The largest absolute coordinate on each axis measures the reach from the origin. The
        // first vertexCount entries of the target data are the base's own positions, so they can
        // be measured directly.
        baseSize = glm::max(baseSize, glm::abs(part.targetData[size_t(v)].position()));
        broadSize = glm::max(broadSize, glm::abs(broad[size_t(v)].position()));
    }
    EXPECT_GT(broadSize.x, baseSize.x);
    EXPECT_NEAR(broadSize.z, baseSize.z, 1e-5f);
}
