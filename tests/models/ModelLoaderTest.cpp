/*
 * Loads a static and a skinned fixture through one ModelLoader, checks the reported kinds, then
 * copies both models. A copy has to share the heavy data (model data or dynamic mesh) with its
 * source yet own its blend tree. A path with no file behind it gives a null model.
 */
#include "BlendFixtures.h"
#include "ModelFixtures.h"
#include "core/ContentManager.h"
#include "models/AnimatedModel.h"
#include "models/BlendTree.h"
#include "models/Model.h"
#include "models/ModelLoader.h"
#include "support/LogCapture.h"
#include <gtest/gtest.h>
#include <memory>

TEST(ModelLoaderKinds, ValidModelsByKindAndCopiesSharingData) {
    LogCapture log;
    TestClock clock;
    ContentManager content;
    ModelLoader loader(&content);
    std::unique_ptr<IObjectModel> obj(loader.loadStaticModel(fixture("static_parts.obj")));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->getModelKind(), eModelKindStatic);
    std::unique_ptr<IObjectModel> objCopy(loader.copyModel(*obj));
    ASSERT_NE(objCopy, nullptr);
    EXPECT_EQ(static_cast<Model*>(objCopy.get())->getData(), static_cast<Model*>(obj.get())->getData());
    EXPECT_EQ(loader.loadStaticModel(fixture("missing.obj")), nullptr);

    std::unique_ptr<IObjectModel> skinned(loader.loadMorphModel(fixture("quad_skinned.fbx")));
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->getModelKind(), eModelKindMorph);
    auto* animated = static_cast<AnimatedModel*>(skinned.get());
    BlendTree* tree = animated->getTree();
    tree->createLeaf(L"idle");
    // The root is a plain pointer to a node inside this tree. A copy that took the pointer over
    // would refer to the source's node, so the checks below want the copy's root to be the "idle"
    // node of the copy's own tree.
    tree->root = tree->getNode(L"idle");
    tree->rootName = L"idle";
    std::unique_ptr<IObjectModel> copy(loader.copyModel(*skinned));
    ASSERT_NE(copy, nullptr);
    auto* animatedCopy = static_cast<AnimatedModel*>(copy.get());
    EXPECT_EQ(copy->getModelKind(), eModelKindMorph);
    EXPECT_EQ(animatedCopy->getDynamicMesh(), animated->getDynamicMesh());
    ASSERT_NE(animatedCopy->getTree(), tree);
    EXPECT_EQ(animatedCopy->getTree()->root, animatedCopy->getTree()->getNode(L"idle"));
    EXPECT_EQ(loader.loadAnimatedModel(fixture("missing.fbx")), nullptr);
}
