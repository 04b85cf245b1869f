#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/Model.h"
#include "models/RawAnimatedMeshData.h"
#include <filesystem>
#include <set>
#include <vector>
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

namespace {
// The models named by "model" keys, and the clips named by "path" keys of
// the blocks inside an "Animations" block.
void collectModelNames(DataBlock& block, std::vector<std::wstring>& names, std::vector<std::wstring>& clips,
                       bool clip = false) {
    block.stringCallback = [&](const std::wstring& key, const std::wstring& value) {
        if (key == L"model")
            names.push_back(value);
        else if (clip && key == L"path")
            clips.push_back(value);
    };
    block.process();
    for (auto& child : block.children)
        collectModelNames(*child, names, clips, block.name == L"Animations");
}
}  // namespace

// Every model an object definition names (its own and its damage states')
// is a shipped file that loads, so the client never reports a missing model;
// every clip a model's definition names is a shipped file with a clip.
TEST(ShippedModels, EveryModelAnObjectDefinitionNamesLoads) {
    const fs::path assets = fs::path(VORRICK_SOURCE_DIR) / "Assets";
    ContentManager content;
    size_t named = 0;
    // Many definitions share a file: each is checked once.
    std::set<std::wstring> checked;
    for (const auto& entry : fs::recursive_directory_iterator(assets / "Data" / "GameObjects")) {
        if (entry.path().extension() != ".txt")
            continue;
        SCOPED_TRACE(entry.path().string());
        DataFile file;
        ASSERT_TRUE(file.load(entry.path().wstring()));
        ASSERT_NE(file.root, nullptr);
        std::vector<std::wstring> names, clips;
        collectModelNames(*file.root, names, clips);
        for (const auto& clip : clips) {
            if (!checked.insert(L"clip:" + clip).second)
                continue;
            SCOPED_TRACE(toNarrow(clip));
            auto found = FileSystem::resolveNoCase((assets / toNarrow(clip)).string());
            ASSERT_TRUE(found.has_value());
            FBXImporter importer;
            ASSERT_TRUE(importer.open(found->string()));
            EXPECT_TRUE(importer.has(MeshImporter::kAnimation));
        }
        named += names.size();
        for (const auto& name : names) {
            SCOPED_TRACE(toNarrow(name));
            ASSERT_FALSE(name.empty());
            if (!checked.insert(name).second)
                continue;
            auto found = FileSystem::resolveNoCase((assets / toNarrow(name)).string());
            ASSERT_TRUE(found.has_value());
            if (found->extension() == ".fbx") {
                FBXImporter importer;
                ASSERT_TRUE(importer.open(found->string()));
                EXPECT_TRUE(importer.has(MeshImporter::kAnimatedMesh));
            } else {
                EXPECT_TRUE(Model(found->string(), &content).isValid());
            }
        }
    }
    EXPECT_GT(named, 0u);
}
