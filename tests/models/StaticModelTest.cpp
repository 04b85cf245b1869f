#include "ModelFixtures.h"
#include "core/ContentManager.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/StaticModelBatcher.h"
#include "render/Frustum.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

TEST(StaticModel, ObjPartsGiveSubmeshesShapesAndAttachmentPoints) {
    ContentManager content;
    Model model(fixture("static_parts.obj"), &content);
    ASSERT_TRUE(model.isValid());
    ModelData& data = *model.getData();
    // "body" and "hand_atch" are drawn; "body_coll" is the collision mesh; "pivot" is ignored.
    ASSERT_EQ(data.submeshes.size(), 2u);
    EXPECT_EQ(data.submeshes[0].name, L"body");
    EXPECT_EQ(data.submeshes[1].name, L"hand_atch");
    EXPECT_EQ(data.submeshes[1].vertexStart, 36u);  // one vertex per triangle corner
    ASSERT_NE(model.getCollisionHull(), nullptr);
    ASSERT_NE(model.getCollisionMesh(), nullptr);
    EXPECT_EQ(model.getCollisionHull()->getNumPoints(), 36);
    btVector3 lo, hi;
    model.getCollisionMesh()->getAabb(btTransform::getIdentity(), lo, hi);
    EXPECT_NEAR(hi.y(), 2.0, 0.1);
    glm::vec3 hand = model.getAttachmentPoint(L"hand_atch");
    EXPECT_NEAR(hand.x, 0.5f, 1e-5f);
    EXPECT_NEAR(hand.y, 1.5f, 1e-5f);
    EXPECT_EQ(model.getAttachmentPoint(L"nothing"), glm::vec3(0.0f));
    ModelBounds b = model.getBounds();
    EXPECT_NEAR(b.center.y, 0.8f, 1e-5f);  // from y 0 to 1.6
    EXPECT_GT(b.radius, 0.8f);

    // A copy shares the data; the same texture path gives the same index.
    TempFolder folder;
    std::wstring texture = (folder.path / L"wood.tga").wstring();
    std::ofstream(folder.path / "wood.tga") << "x";
    Model copy(model);
    EXPECT_EQ(copy.getData(), model.getData());
    EXPECT_EQ(model.setTexture(texture, 0, L""), 0);
    EXPECT_EQ(copy.setTexture(texture, 0, L"hand_atch"), 0);
    EXPECT_EQ(model.setTexture(texture, 2, L"0"), 1);  // glow counts from 1
    EXPECT_TRUE(model.hasGlow);
    EXPECT_EQ(model.setTexture(texture, 0, L"2"), -1);
    EXPECT_EQ(model.setTexture(texture, 0, L"nope"), -1);
    EXPECT_EQ(model.setTexture(texture, 1, L"0"), -1);  // specular is not kept
    LogCapture log;
    EXPECT_EQ(model.setTexture(L"/nowhere/x.tga", 0, L"0"), -2);
    EXPECT_TRUE(log.contains(L"could not be found"));
}

// Slice 0 of every array is the null texture, and the first Diffuse or Normal
// texture has index 0 like an unassigned entry: the slice tells them apart.
TEST(StaticModel, TextureSlicesSkipTheNullSliceOnlyForAssignedParts) {
    ContentManager content;
    Model model(fixture("static_parts.obj"), &content);
    ASSERT_TRUE(model.isValid());
    TempFolder folder;
    std::vector<std::wstring> files;
    for (const char* name : {"a.tga", "b.tga"}) {
        std::ofstream(folder.path / name) << "x";
        files.push_back((folder.path / name).wstring());
    }
    ASSERT_EQ(model.setTexture(files[0], 0, L"body"), 0);
    ASSERT_EQ(model.setTexture(files[1], 0, L"hand_atch"), 1);
    ASSERT_EQ(model.setTexture(files[0], 3, L"body"), 0);
    ASSERT_EQ(model.setTexture(files[0], 2, L"hand_atch"), 1);
    Model copy(model);  // what a placed object draws with
    for (const Model* m : {&model, &copy}) {
        const struct {
            int type;
            size_t submesh;
            uint32_t slice;
        } cases[] = {
            {0, 0, 1}, {0, 1, 2},  // Diffuse: index + 1
            {3, 0, 1}, {3, 1, 0},  // Normal: body's, none on the hand
            {2, 0, 0}, {2, 1, 1},  // Glow already counts from 1
            {1, 0, 0}, {0, 2, 0},  // no specular maps; past the submeshes
        };
        for (const auto& c : cases)
            EXPECT_EQ(m->textureSlice(c.type, c.submesh), c.slice) << "type " << c.type << " submesh " << c.submesh;
    }
}

TEST(StaticModel, FbxPathsAndMissingFilesGiveInvalidModels) {
    ContentManager content;
    EXPECT_FALSE(Model(fixture("quad_skinned.fbx"), &content).isValid());
    EXPECT_FALSE(Model(fixture("nothing.obj"), &content).isValid());
}

TEST(StaticModel, ModelsPastSixteenBitStartsAreRefused) {
    TempFolder folder;
    std::ofstream obj(folder.path / "big.obj");
    obj << "o big\nvt 0 0\nvn 0 0 1\n";
    for (int i = 0; i < 66000; ++i)
        obj << "v " << i << " 0 0\n";
    for (int i = 1; i + 2 <= 66000; i += 3)
        obj << "f " << i << "/1/1 " << i + 1 << "/1/1 " << i + 2 << "/1/1\n";
    obj.close();
    LogCapture log;
    ContentManager content;
    Model model((folder.path / "big.obj").string(), &content);
    EXPECT_FALSE(model.isValid());
    EXPECT_TRUE(log.contains(L"more than 65535 vertices or indices"));
}

TEST(StaticModelBatches, BatchesOf1024CullingAndTheAimedObject) {
    Model model(fixture("none.obj"));  // kind and identity are all the batcher needs
    std::vector<ModelInstance> group(2500);
    for (size_t i = 0; i < group.size(); ++i) {
        group[i].model = &model;
        group[i].position = {0.0, 0.0, 10.0 + double(i)};
        group[i].boundingSphere = {0, 0, 0, 1};
    }
    group[3].shouldRender = false;
    group[4].position = {0, 0, -20};   // behind the camera
    group[5].position = {0, 0, -0.5};  // behind, but its sphere holds the camera
    group[1030].aimed = true;
    auto batches = StaticModelBatcher::forDraw(group, glm::dvec3(0.0), glm::vec3(0, 0, 1));
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].records.size(), 1024u);
    EXPECT_EQ(batches[1].records.size(), 1024u);
    EXPECT_EQ(batches[2].records.size(), 450u);  // 2500 less the hidden and the culled
    // Two objects before it were skipped, so it is the 1029th drawn: index 4 of batch 1.
    EXPECT_EQ(batches[0].hovered, -1);
    EXPECT_EQ(batches[1].hovered, 4);
    EXPECT_EQ(batches[1].selected, -1);
    EXPECT_FLOAT_EQ(batches[0].records[0].position[2], 10.0f);

    std::vector<ModelInstance> all(2500, group[0]);
    auto full = StaticModelBatcher::forDraw(all, glm::dvec3(0.0), glm::vec3(0, 0, 1));
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[2].records.size(), 452u);
}

TEST(StaticModelBatches, CascadeMasksRespectTheMinimumRadius) {
    Model model(fixture("none.obj"));
    Frustum wide;
    wide.setFromMatrix(glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f));
    std::vector<StaticModelBatcher::Cascade> cascades = {{&wide, 0.0f}, {&wide, 2.0f}};
    std::vector<ModelInstance> group(3);
    for (auto& o : group)
        o.model = &model;
    group[0].boundingSphere = {0, 0, 0, 1};  // too small for cascade 1
    group[1].boundingSphere = {0, 0, 0, 3};  // both
    group[2].position = {500, 0, 0};         // outside every cascade: not uploaded
    group[2].boundingSphere = {0, 0, 0, 3};
    auto batches = StaticModelBatcher::forShadows(group, glm::dvec3(0.0), cascades);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].records.size(), 2u);
    EXPECT_EQ(batches[0].records[0].cascadeMask, 1u);
    EXPECT_EQ(batches[0].records[1].cascadeMask, 3u);
    group[0].castsShadows = false;
    EXPECT_TRUE(StaticModelBatcher::forShadows(group, glm::dvec3(0.0), cascades).empty());
}
