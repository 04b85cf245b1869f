#include "core/ContentManager.h"
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/Model.h"
#include "models/RawAnimatedMeshData.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
fs::path models() {
    return fs::path(VORRICK_SOURCE_DIR) / "Assets" / "Models";
}
}  // namespace

// Every skinned model and clip the game ships imports whole: a consistent
// mesh, and clips keyed on every bone so the skeleton never collapses.
TEST(ShippedModels, EveryFbxImportsWithKeysOnEveryBone) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(models())) {
        if (entry.path().extension() != ".fbx")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        FBXImporter importer;
        ASSERT_TRUE(importer.open(entry.path().string()));
        ASSERT_TRUE(importer.has(MeshImporter::kAnimatedMesh));
        RawAnimatedMeshData raw;
        ASSERT_TRUE(importer.loadAnimatedMesh(raw));
        EXPECT_EQ(raw.checkConsistency(), "");
        if (!importer.has(MeshImporter::kAnimation))
            continue;
        Animation clip;
        ASSERT_TRUE(importer.loadAnimation(clip));
        EXPECT_GT(clip.getKeyCount(), 1);
        for (size_t b = 0; b < clip.getChannelCount(); ++b)
            EXPECT_NE(clip.getChannel(b), nullptr) << raw.skeleton.bones[b].name;
    }
    EXPECT_GE(files, 15);
    FBXImporter clip;
    ASSERT_TRUE(clip.open((models() / "Characters" / "Animations" / "WalkForward.fbx").string()));
    Animation walk;
    ASSERT_TRUE(clip.loadAnimation(walk));
    EXPECT_EQ(walk.getName(), L"WalkForward");
    EXPECT_EQ(walk.getKeyCount(), 31);
}

TEST(ShippedModels, EveryObjPropHasGeometryAndACollisionShape) {
    ContentManager content;
    for (const auto& entry : fs::recursive_directory_iterator(models())) {
        if (entry.path().extension() != ".obj")
            continue;
        SCOPED_TRACE(entry.path().string());
        Model model(entry.path().string(), &content);
        ASSERT_TRUE(model.isValid());
        EXPECT_NE(model.getCollisionMesh(), nullptr);
        EXPECT_GT(model.getBounds().radius, 0.0f);
    }
}
