/*
 * Reads the definitions under the source tree's Assets folder into materials, objects and recipes,
 * afresh for every test, and looks templates up by name to check their classes and fields. The
 * expected names and numbers are written out in the tests, so renaming or retuning a definition
 * means changing them here as well. Loops print the name or index they were at when a check fails.
 */
#include "ObjectFakes.h"
#include "core/StringUtils.h"
#include "gameplay/CrafterObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/MaterialSystem.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/Player.h"
#include "render/NullTextureArrayFactory.h"

namespace {

// The shipped definitions read with every model loading: the playable set
// hangs together (each recipe's ingredients and result exist, the tools
// wear through their states, the lights and fires carry their effects).
class ShippedContentTest : public ObjectFixture {
protected:
    // The order matters: the folders are set before anything is read, the materials are loaded and
    // made global before the objects, and the recipes come last because they are loaded against
    // the finished objects.
    ShippedContentTest() : materials(noGpu) {
        config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
        config.workingDirectory = config.fallbackDirectory;
        materials.load();
        globals->materialSystem = &materials;
        objects->loadGameObjects();
        crafting.load(*objects);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while the materials
    // still exist and never dangles.
    ~ShippedContentTest() override { globals->materialSystem = nullptr; }
    // Must stay declared above materials, which is constructed from it; members are built in
    // declaration order.
    NullTextureArrayFactory noGpu;
    MaterialSystem materials;
    CraftingSystem crafting;
};

TEST_F(ShippedContentTest, RecipesMakeEachToolFromGatheredMaterials) {
    // Stops here on an empty list, since the loop below would then pass without checking anything.
    ASSERT_FALSE(crafting.getRecipes().empty());
    std::set<std::wstring> results;
    for (const auto& recipe : crafting.getRecipes()) {
        // A recipe's name doubles as the name of the object it makes, so it has to match a
        // template.
        EXPECT_NE(objects->findTemplate(recipe->name), nullptr) << toNarrow(recipe->name);
        for (const auto& ingredient : recipe->ingredients)
            EXPECT_NE(objects->findTemplate(ingredient), nullptr) << toNarrow(ingredient);
        results.insert(recipe->name);
    }
    for (const wchar_t* tool : {L"Pickaxe", L"Axe", L"Shovel", L"Sword", L"Workbench", L"Furnace", L"Torch"})
        EXPECT_TRUE(results.count(tool)) << toNarrow(tool);
    EXPECT_EQ(countLog(L"which doesn't exist"), 0);
}

// What the world generator scatters loads with a model and stays put.
TEST_F(ShippedContentTest, TheScatteredObjectsHaveModels) {
    for (const wchar_t* name : {L"Oak Tree", L"Pine Tree", L"Boulder", L"Small Rock", L"Shrub", L"Cactus"}) {
        auto* object = templateOf<PlaceableObject>(name);
        // Fatal because the next checks dereference the object; those only record a failure, so
        // the loop goes on.
        ASSERT_NE(object, nullptr) << toNarrow(name);
        EXPECT_NE(object->model, nullptr) << toNarrow(name);
        EXPECT_FALSE(object->activePhysics) << toNarrow(name);
    }
    EXPECT_EQ(countLog(L"has an invalid model specified"), 0);
}

TEST_F(ShippedContentTest, ToolsWearThroughThreeStates) {
    for (const wchar_t* name : {L"Pickaxe", L"Axe", L"Shovel", L"Sword"}) {
        auto* tool = templateOf<EquipableObject>(name);
        ASSERT_NE(tool, nullptr) << toNarrow(name);
        // Guards the indexing below. The order of the states counts as well: their thresholds fall
        // from 100 through 60 to 20.
        ASSERT_EQ(tool->damageStates.size(), 3u);
        EXPECT_FLOAT_EQ(tool->damageStates[0].durabilityThreshold, 100.0f);
        EXPECT_FLOAT_EQ(tool->damageStates[1].durabilityThreshold, 60.0f);
        EXPECT_FLOAT_EQ(tool->damageStates[2].durabilityThreshold, 20.0f);
        EXPECT_NE(std::find(tool->equipmentSlots.begin(), tool->equipmentSlots.end(), L"Tool"),
                  tool->equipmentSlots.end());
    }
    // The sword is a weapon by category, yet the loop above requires it to fit the Tool slot like
    // the others.
    EXPECT_EQ(templateOf<EquipableObject>(L"Sword")->category, L"Weapon");
}

TEST_F(ShippedContentTest, PlaceablesStationsAndCharacters) {
    auto* torch = templateOf<PlaceableObject>(L"Torch");
    ASSERT_NE(torch, nullptr);
    EXPECT_TRUE(torch->emitsLight);
    EXPECT_TRUE(torch->lightFlickers);
    auto* campfire = templateOf<PlaceableObject>(L"Campfire");
    ASSERT_NE(campfire, nullptr);
    EXPECT_FALSE(campfire->emitters.empty());
    EXPECT_NE(templateOf<PlaceableObject>(L"Supply Crate"), nullptr);
    EXPECT_NE(templateOf<CrafterObject>(L"Workbench"), nullptr);
    EXPECT_NE(templateOf<CrafterObject>(L"Furnace"), nullptr);

    // Every shipped material but air has its block item.
    for (size_t i = 1; i < materials.getMaterialCount(); ++i) {
        // The index is narrowed to 8 bits, so this loop holds up to 256 materials; index 256 would
        // wrap to 0 and ask for air.
        auto* block = dynamic_cast<PlaceableMaterial*>(objects->findPlaceableMaterialByMaterial(uint8_t(i)));
        EXPECT_NE(block, nullptr) << i;
    }

    auto* player = templateOf<Player>(L"Player Seedling Male");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->models.count(L"SeedModel"));
    EXPECT_TRUE(player->models.count(L"WispModel"));
    EXPECT_EQ(player->firstPersonHandsName, L"Default Hands");
    // The player refers to its hands by name, so that name must lead to a template too.
    EXPECT_NE(objects->findTemplate(L"Default Hands"), nullptr);
    EXPECT_TRUE(player->equipmentSlotIndex.count(L"Tool"));

    // Other players' bodies: a plain character with the same models.
    auto* remote = templateOf<Character>(L"Seedling Male");
    ASSERT_NE(remote, nullptr);
    // The failed cast is what tells this template from a player's.
    EXPECT_EQ(dynamic_cast<Player*>(remote), nullptr);
    EXPECT_TRUE(remote->models.count(L"SeedModel"));
    EXPECT_TRUE(remote->models.count(L"WispModel"));
}

}  // namespace
