// The shipped nature definitions read with the real model loader: the
// textures they name reach every drawn part of the models, and the placed
// copies draw with the same slices as their templates.
#include "ObjectFakes.h"
#include "core/ContentManager.h"
#include "core/StringUtils.h"
#include "gameplay/PlaceableObject.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ModelLoader.h"
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class NatureTextures : public ObjectFixture {
protected:
    NatureTextures() : loader(&content) {
        config.searchFolders = {assets().wstring()};
        services.models = &loader;
    }
    static fs::path assets() { return fs::path(VORRICK_SOURCE_DIR) / "Assets"; }

    ContentManager content;
    ModelLoader loader;
};

TEST_F(NatureTextures, EveryDrawnPartOfANatureModelHasItsOwnTexture) {
    DataFile file;
    ASSERT_TRUE(file.load((assets() / "Data/GameObjects/PlaceableObjects/Nature/nature.txt").wstring()));
    objects->loadDefinitions(file);
    EXPECT_EQ(countLog(L"invalid texture"), 0);
    EXPECT_EQ(countLog(L"could not be found"), 0);

    // The texture a part of a template's model draws with (empty: the null one).
    auto textureOf = [](const Model& model, const std::wstring& part) -> std::wstring {
        const ModelData& data = *model.getData();
        const int k = data.findSubmesh(part);
        const uint32_t slice = k < 0 ? 0 : model.textureSlice(0, size_t(k));
        return slice == 0 || slice > data.diffusePaths.size() ? L"" : data.diffusePaths[slice - 1];
    };
    const wchar_t* names[] = {L"Oak Tree", L"Pine Tree", L"Boulder", L"Small Rock", L"Shrub", L"Cactus"};
    for (const wchar_t* name : names) {
        SCOPED_TRACE(toNarrow(name));
        auto* object = templateOf<PlaceableObject>(name);
        ASSERT_NE(object, nullptr);
        auto* model = dynamic_cast<Model*>(object->model);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->isValid());
        const ModelData& data = *model->getData();
        ASSERT_FALSE(data.submeshes.empty());
        for (const ModelSubmesh& part : data.submeshes) {
            const std::wstring texture = textureOf(*model, part.name);
            EXPECT_TRUE(fs::is_regular_file(toNarrow(texture))) << toNarrow(part.name) << " draws untextured";
        }
        // A placed one is a copy of the template's model.
        auto* placed = make<PlaceableObject>(name);
        ASSERT_NE(placed, nullptr);
        auto* placedModel = dynamic_cast<Model*>(placed->model);
        ASSERT_NE(placedModel, nullptr);
        for (size_t k = 0; k < data.submeshes.size(); ++k)
            EXPECT_EQ(placedModel->textureSlice(0, k), model->textureSlice(0, k));
    }
    // Bark and foliage are not one texture.
    const auto* oak = dynamic_cast<Model*>(templateOf<PlaceableObject>(L"Oak Tree")->model);
    const auto* pine = dynamic_cast<Model*>(templateOf<PlaceableObject>(L"Pine Tree")->model);
    EXPECT_NE(textureOf(*oak, L"trunk"), textureOf(*oak, L"crown"));
    EXPECT_NE(textureOf(*pine, L"trunk"), textureOf(*pine, L"tier_a"));
    EXPECT_NE(textureOf(*oak, L"crown"), textureOf(*pine, L"tier_a"));
}

}  // namespace
