/*
 * Checks equipable items, crafters, placeable materials and crafting recipes, from their text
 * definitions through to their effects in the world. A test defines templates first, then makes
 * instances from them or reads the templates themselves. Durability selects a damage state, which
 * in turn can change the model, icon and particles of an item. For crafting, findRecipe fills the
 * result name and the list of used objects, and completeCraft takes both to replace the
 * ingredients with the product. The game mode, the log and the particle and sound fakes are shared
 * within a test, so some steps clear or restore them on the way.
 */
#include "ObjectFakes.h"
#include "core/StringUtils.h"
#include "gameplay/CraftObject.h"
#include "gameplay/CrafterObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/MaterialSystem.h"
#include "gameplay/PlaceableMaterial.h"
#include "render/NullTextureArrayFactory.h"
#include "support/TempFolder.h"
#include <fstream>

namespace {

class ItemsTest : public ObjectFixture {
protected:
    // Game mode 1 is the one in which items wear; 0 stands for the other case.
    void survival(bool on) { config.gameMode = on ? 1 : 0; }
    // Defines one item with deliberately uneven values: a fraction for a whole number, a first
    // state without a model and a last state whose model can't be used. Several tests reach the
    // states by index, so Fresh, Worn and Broken must keep this order.
    void definePickaxe() {
        define(R"(Equipable
{
	Pickaxe
	{
		model = "pick.obj"
		durability = 100
		durabilityCreakingPoint = 30
		creakingSound = "Creak"
		breakSound = "Snap"
		handleType = "two"
		damageOverTimeTickCount = 2.9
		movementSpeedModifier = 0.5
		Equipment Slots
		{
			Hand
			Tool
		}
		DamageStates
		{
			Fresh
			{
				durabilityThreshold = 100
			}
			Worn
			{
				durabilityThreshold = 60
				model = "pick_worn.obj"
				icon = "UI/Icons/pick_worn.png"
				damageEmitter = "Chips"
			}
			Broken
			{
				durabilityThreshold = 20
				model = "pick_bad.fbx"
			}
		}
	}
})");
    }
};

TEST_F(ItemsTest, EquipableKeysAndHandPlacement) {
    definePickaxe();
    auto* pick = templateOf<EquipableObject>(L"Pickaxe");
    ASSERT_NE(pick, nullptr);
    // "two" is not a value that turns the flag on, so the item stays one-handed.
    EXPECT_FALSE(pick->twoHanded);
    // The 2.9 of the definition is cut to a whole number, not rounded.
    EXPECT_EQ(pick->damageOverTimeTickCount, 2);
    EXPECT_FLOAT_EQ(pick->currentDurability, 100.0f);
    // The definition gives no range, so this is the default. The hand rotation checked below is
    // likewise not taken from a key.
    EXPECT_FLOAT_EQ(pick->weaponRange, 5.0f);
    EXPECT_EQ(pick->equipmentSlots, (std::vector<std::wstring>{L"Hand", L"Tool"}));
    const float h = std::sqrt(0.5f);
    EXPECT_EQ(pick->handRotation, quatXYZW(0, h, h, 0));
    // An ".fbx" damage state is an invalid static model.
    EXPECT_EQ(countLog(L"Object Pickaxe has an invalid model specified (pick_bad.fbx)!\n"), 1);
    EXPECT_EQ(pick->damageStates[2].stateModel, nullptr);
    // The unnamed state copies the item's own model.
    EXPECT_NE(pick->damageStates[0].stateModel, nullptr);

    // Must come before the item is made, because the item is expected to have its hand point from
    // its creation on, without a further call.
    static_cast<FakeModel*>(pick->model)->attachments[L"hand_atch"] = glm::vec3(0.1f, 0.2f, 0.3f);
    auto* item = make<EquipableObject>(L"Pickaxe");
    EXPECT_EQ(item->handAttachPoint, glm::vec3(0.1f, 0.2f, 0.3f));
}

// The state chosen is the one with the lowest threshold that is not below the durability. With
// thresholds 100, 60 and 20, a durability of 60 fits the first two and gives Worn, while 99 fits
// just the first and gives Fresh.
TEST_F(ItemsTest, DamageStatesFollowDurability) {
    definePickaxe();
    survival(true);
    auto* pick = make<EquipableObject>(L"Pickaxe");
    struct Case {
        float durability;
        const wchar_t* state;
    } cases[] = {{100, L"Fresh"}, {59, L"Worn"}, {60, L"Worn"}, {20, L"Broken"}, {10, L"Broken"}, {99, L"Fresh"}};
    const wchar_t* names[] = {L"Fresh", L"Worn", L"Broken"};
    for (const Case& c : cases) {
        pick->setDurability(c.durability);
        ASSERT_NE(pick->currentDamageState, nullptr) << c.durability;
        // The current state points into the item's own vector, so subtracting the start gives its
        // index. For the same reason the vector must not grow or be replaced while a state is in
        // use.
        EXPECT_EQ(names[pick->currentDamageState - pick->damageStates.data()], std::wstring(c.state)) << c.durability;
    }
    // The loop ended in Fresh, so this is a real change to Worn, and the model, icon and emitter
    // of that state must follow.
    pick->setDurability(59);
    EXPECT_EQ(pick->model, pick->damageStates[1].stateModel.get());
    EXPECT_EQ(pick->getIcon(), L"UI/Icons/pick_worn.png");
    ASSERT_FALSE(particles.queued.empty());
    EXPECT_EQ(particles.queued.back().first, L"Chips");
}

TEST_F(ItemsTest, DurabilityWearsOnlyInSurvival) {
    definePickaxe();
    // Both names have to be known, or the sound fake would refuse them and record nothing.
    sound.known = {{L"Creak", 1}, {L"Snap", 1}};
    auto* pick = make<EquipableObject>(L"Pickaxe");
    survival(false);
    // Outside survival neither wear nor repair has an effect, and the result is false because
    // nothing broke. Setting the durability directly still works, as the 40 below shows.
    EXPECT_FALSE(pick->modifyDurability(-50, true));
    EXPECT_FALSE(pick->modifyDurability(5, false));
    EXPECT_FLOAT_EQ(pick->currentDurability, 100.0f);
    pick->setDurability(40);
    EXPECT_FLOAT_EQ(pick->currentDurability, 40.0f);

    survival(true);
    // The item starts this part at 40 and creaks at 30 or less, so both steps are heard: 40 - 15 =
    // 25, then 25 - 5 = 20. The sound comes with each loss and not just on crossing the mark.
    EXPECT_FALSE(pick->modifyDurability(-15, true));  // 25: creaks
    EXPECT_FALSE(pick->modifyDurability(-5, true));   // 20: creaks again
    EXPECT_EQ(sound.plays.size(), 2u);
    EXPECT_EQ(sound.plays[0].name, L"Creak");
    // True reports that the item broke. The loss is far larger than what is left, and the
    // durability stops at 0 instead of going negative.
    EXPECT_TRUE(pick->modifyDurability(-500, true));
    EXPECT_FLOAT_EQ(pick->currentDurability, 0.0f);
    EXPECT_EQ(sound.plays.back().name, L"Snap");
}

TEST_F(ItemsTest, LaterStateWinsATieAndNoStatesNeverChange) {
    define(R"(Equipable
{
	Twin
	{
		durability = 50
		DamageStates
		{
			First
			{
				durabilityThreshold = 30
			}
			Second
			{
				durabilityThreshold = 30
			}
			Gone
			{
				durabilityThreshold = -1
			}
		}
	}
	Plain
	{
		durability = 10
	}
})");
    auto* twin = make<EquipableObject>(L"Twin");
    // Both thresholds of 30 fit a durability of 25 equally well, and the later one in the
    // definition is taken.
    twin->setDurability(25);
    EXPECT_EQ(twin->currentDamageState, &twin->damageStates[1]);
    // A value set directly is not held at 0 as a loss is, so -1 can reach the state with the
    // threshold of -1.
    twin->setDurability(-1);
    EXPECT_EQ(twin->currentDamageState, &twin->damageStates[2]);
    // The item itself names no model, so there is none for the state to copy.
    EXPECT_EQ(twin->damageStates[2].stateModel, nullptr);
    auto* plain = make<EquipableObject>(L"Plain");
    plain->setDurability(1);
    // With no states defined there is nothing to choose, and code that reads the current state has
    // to expect null.
    EXPECT_EQ(plain->currentDamageState, nullptr);
}

// A damage state naming no model keeps the object's own: a static one is
// copied, any other is kept as it is, and neither is reported as missing.
TEST_F(ItemsTest, StateWithoutAModelKeepsTheObjectsOwn) {
    // Three cases: a static model that can be copied, an animated one that can't, and models that
    // fail to load both for the object and for a state.
    define(R"(Equipable
{
	Boxy
	{
		model = "boxy.obj"
		DamageStates
		{
			New
			{
				durabilityThreshold = 100
			}
		}
	}
	Rigged
	{
		model = "rigged.fbx"
		DamageStates
		{
			New
			{
				durabilityThreshold = 100
			}
		}
	}
	Lost
	{
		model = "lost_missing.obj"
		DamageStates
		{
			New
			{
				durabilityThreshold = 100
			}
			Worn
			{
				durabilityThreshold = 50
				model = "worn_missing.obj"
			}
		}
	}
})");
    auto* boxy = templateOf<EquipableObject>(L"Boxy");
    auto* rigged = templateOf<EquipableObject>(L"Rigged");
    auto* lost = templateOf<EquipableObject>(L"Lost");
    ASSERT_NE(boxy, nullptr);
    ASSERT_NE(rigged, nullptr);
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(boxy->damageStates[0].stateModel, nullptr);
    // The state owns its model through a smart pointer, so it needs a copy; sharing the object's
    // pointer would leave two owners for one model.
    EXPECT_NE(boxy->damageStates[0].stateModel.get(), boxy->model);
    // Null here means that the object's own model stays in use, not that something failed.
    EXPECT_EQ(rigged->damageStates[0].stateModel, nullptr);
    EXPECT_NE(rigged->model, nullptr);
    EXPECT_EQ(countLog(L"invalid model specified ()"), 0);
    // Named models that fail are each reported once.
    EXPECT_EQ(countLog(L"Object Lost has an invalid model specified (lost_missing.obj)!\n"), 1);
    EXPECT_EQ(countLog(L"Object Lost has an invalid model specified (worn_missing.obj)!\n"), 1);
    // The total shows that the state without a model key adds no third message, although the
    // object's model it would have copied is missing.
    EXPECT_EQ(countLog(L"invalid model specified"), 2);
}

TEST_F(ItemsTest, CrafterKeysAndPlaceableMaterials) {
    // Points at the project's own assets, so the test depends on a material named Rock being
    // defined there.
    config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
    // Materials can be loaded without a graphics device, as this factory takes the place of the
    // one that builds real texture arrays.
    NullTextureArrayFactory noGpu;
    MaterialSystem materials(noGpu);
    materials.load();
    // Set before the definitions are read, so that the material names in them can be looked up.
    globals->materialSystem = &materials;
    define(R"(Crafter
{
	Workbench
	{
		model = "bench.obj"
		requiresFuel = 0.5
		requiresPower = 1
		Recipes
		{
			Stone Axe
		}
	}
})");
    define(R"(PlaceableMaterial
{
	Rock Block
	{
		material = "Rock"
	}
	Odd Block
	{
		material = "Unobtainium"
	}
})");
    auto* bench = templateOf<CrafterObject>(L"Workbench");
    // A fraction doesn't switch the flag on: 0.5 reads as false, while 1 reads as true.
    EXPECT_FALSE(bench->requiresFuel);
    EXPECT_TRUE(bench->requiresPower);
    // The definition gives no radius, so the default is used.
    EXPECT_FLOAT_EQ(bench->craftRadius, 3.0f);
    EXPECT_EQ(bench->recipes, (std::vector<std::wstring>{L"Stone Axe"}));
    EXPECT_EQ(bench->loadedModel->getPath(), L"bench.obj");

    auto* rock = make<PlaceableMaterial>(L"Rock Block");
    EXPECT_EQ(rock->getMaterialIndex(), materials.findMaterial(L"Rock")->index);
    EXPECT_EQ(rock->getGlowIndex(), materials.findMaterial(L"Rock")->glowIndex);
    // The lookup goes the other way, from a material index back to the block, and finds the
    // template and not the instance made above.
    EXPECT_EQ(objects->findPlaceableMaterialByMaterial(uint8_t(rock->getMaterialIndex())),
              templateOf<PlaceableMaterial>(L"Rock Block"));
    // An unknown material leaves the template in place with index -1, so callers must check for
    // that before using the index.
    EXPECT_EQ(templateOf<PlaceableMaterial>(L"Odd Block")->getMaterialIndex(), -1);
    EXPECT_EQ(countLog(L"Object Odd Block has an invalid material specified (Unobtainium)!\n"), 1);
    // The material system is local to this test and is gone before the fixture is torn down, so
    // the shared record must not go on pointing to it.
    globals->materialSystem = nullptr;
}

class CraftingTest : public ObjectFixture {
protected:
    // The templates must exist before a recipe is added, because each ingredient is looked up as
    // it is added.
    CraftingTest() {
        define(
            "PlaceableObject\n{\n\tStone\n\t{\n\t}\n\tStick\n\t{\n\t}\n\tFiber\n\t{\n\t}\n\tStone Axe\n\t{\n\t}\n}\n");
    }
    // The crafting system takes ownership, so the returned pointer is for looking at the recipe
    // while that system keeps it. Only the ingredients are checked against the templates; a result
    // that doesn't exist is noticed on completion.
    CraftingRecipe* addRecipe(const std::wstring& name, std::vector<std::wstring> ingredients) {
        auto r = std::make_unique<CraftingRecipe>();
        r->name = name;
        for (auto& i : ingredients)
            r->addIngredient(i, *objects);
        CraftingRecipe* raw = r.get();
        crafting.addRecipe(std::move(r));
        return raw;
    }
    GameObject* object(const std::wstring& name) { return objects->createGameObject(name, true); }
    CraftingSystem crafting;
};

// A recipe matches when each of its ingredient names occurs among the offered objects, with upper
// and lower case distinct and extra objects ignored. The number is not compared, so two lines of
// Stone are met by a single stone. A recipe without ingredients matches nothing.
TEST_F(CraftingTest, RecipeMatchingTable) {
    struct Case {
        std::vector<std::wstring> ingredients;
        std::vector<std::wstring> offered;
        bool matches;
    } cases[] = {
        {{L"Stone", L"Stick"}, {L"Stone", L"Stick", L"Fiber"}, true},
        {{L"Stone", L"Stick"}, {L"Stone"}, false},
        {{L"Stone", L"Stone"}, {L"Stone"}, true},
        {{}, {L"Stone"}, false},
        {{L"Stone"}, {}, false},
        {{L"Stone"}, {L"stone"}, false},
    };
    for (const Case& c : cases) {
        CraftingRecipe recipe;
        // Filled directly, without the template lookup that addIngredient does, so this table
        // depends on names alone.
        recipe.ingredients = c.ingredients;
        std::vector<GameObject*> offered;
        // Keeps the objects alive while the offered list holds plain pointers to them. Growing
        // this vector moves the smart pointers but not the objects, so those addresses stay valid.
        std::vector<std::unique_ptr<CraftObject>> owned;
        for (const auto& n : c.offered) {
            owned.push_back(std::make_unique<CraftObject>());
            owned.back()->name = n;
            offered.push_back(owned.back().get());
        }
        EXPECT_EQ(recipe.matches(offered), c.matches) << c.ingredients.size() << " " << c.offered.size();
    }
}

TEST_F(CraftingTest, FirstRecipeWinsAndMissingIngredientsAreReported) {
    // The recipes look their ingredients up in the templates they are
    // handed; the process-wide record plays no part.
    globals->gameObjectSystem = nullptr;
    // Stone and Stick are both on offer below, so this recipe and the next one would fit; the one
    // added first has to win.
    addRecipe(L"Stone Axe", {L"Stone", L"Stick"});
    addRecipe(L"Stick", {L"Stone"});
    addRecipe(L"Ghost", {L"Ectoplasm"});
    EXPECT_EQ(countLog(L"Crafting Recipe Ghost wants to use Ectoplasm, which doesn't exist, the recipe is invalid "
                       L"until that object exists.\n"),
              1);
    EXPECT_EQ(countLog(L"which doesn't exist"), 1) << "only the ghost's ingredient is missing";
    globals->gameObjectSystem = objects.get();
    std::vector<GameObject*> offered = {object(L"Fiber"), object(L"Stick"), object(L"Stone")}, used;
    std::wstring result;
    ASSERT_NE(crafting.findRecipe(offered, result, used), nullptr);
    EXPECT_EQ(result, L"Stone Axe");
    // The used objects follow the order of the recipe and not that of the offer: Stone was offered
    // last but comes first, and the Fiber is left out.
    EXPECT_EQ(used, (std::vector<GameObject*>{offered[2], offered[1]}));
    std::vector<GameObject*> none = {offered[0]};
    // Nothing can be made from Fiber alone. The result and the used list still hold the last match
    // at this point, and a failed search has to empty them, or a caller could craft from old data.
    EXPECT_EQ(crafting.findRecipe(none, result, used), nullptr);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(used.empty());
}

// A line repeated takes a distinct object each time, so the completion
// deletes each object once (ASan catches a second delete).
TEST_F(CraftingTest, DuplicateIngredientIsConsumedOnce) {
    // Two lines of Stone with one stone on offer: the recipe still matches, but the stone may be
    // listed as used just once.
    addRecipe(L"Stone Axe", {L"Stone", L"Stone", L"Stick"});
    GameObject* stone = object(L"Stone");
    GameObject* stick = object(L"Stick");
    objects->addToWorld(stone, true, true);
    objects->addToWorld(stick, true, true);
    std::vector<GameObject*> offered = {stone, stick}, used;
    std::wstring result;
    ASSERT_NE(crafting.findRecipe(offered, result, used), nullptr);
    EXPECT_EQ(used, (std::vector<GameObject*>{stone, stick}));
    const glm::quat turned = glm::angleAxis(1.2f, glm::vec3(0.0f, 1.0f, 0.0f));
    // Drops the two additions made above, so that what is recorded from here on comes from the
    // crafting itself.
    terrain.calls.clear();
    GameObject* axe = crafting.completeCraft(*objects, result, used, glm::dvec3(1, 2, 3), turned);
    ASSERT_NE(axe, nullptr);
    EXPECT_EQ(axe->name, L"Stone Axe");
    // Announced as it stands: turned before it went into the world.
    ASSERT_FALSE(terrain.calls.empty());
    EXPECT_TRUE(terrain.calls.back().add);
    EXPECT_EQ(terrain.calls.back().object, axe);
    // For unit quaternions the dot product is 1 when both are equal, so one comparison covers all
    // four components.
    EXPECT_NEAR(glm::dot(terrain.calls.back().rotation, turned), 1.0f, 1e-5f);
    // Three objects have been in this world; stone and stick are gone and the axe is left.
    EXPECT_EQ(objects->worldObjects().size(), 1u);
    // The recipe names no emitter of its own, so the default one is queued.
    EXPECT_EQ(particles.queued.back().first, L"Default Crafting Emitter");

    GameObject* a = object(L"Stone");
    GameObject* b = object(L"Stone");
    offered = {a, b, object(L"Stick")};
    crafting.findRecipe(offered, result, used);
    // With two stones on offer, each of the two lines takes its own, and both are used.
    EXPECT_EQ(used, (std::vector<GameObject*>{a, b, offered[2]}));
}

// The product has to be found before any ingredient is deleted; in the opposite order a wrong
// recipe would cost the player the ingredients.
TEST_F(CraftingTest, MissingResultKeepsTheIngredients) {
    addRecipe(L"Nonexistent Thing", {L"Stone"});
    GameObject* stone = object(L"Stone");
    objects->addToWorld(stone, true, true);
    std::vector<GameObject*> offered = {stone}, used;
    std::wstring result;
    crafting.findRecipe(offered, result, used);
    EXPECT_EQ(crafting.completeCraft(*objects, result, used, glm::dvec3(0.0)), nullptr);
    EXPECT_TRUE(objects->worldObjects().isListed(stone));
    EXPECT_EQ(countLog(L"Crafting Nonexistent Thing failed: no object of that name exists, the ingredients are "
                       L"kept.\n"),
              1);
}

TEST_F(CraftingTest, LoadsRecipesFromTheDataFolder) {
    TempFolder folder;
    // Opening a file for writing doesn't create its folder, so the folder must be there first.
    std::filesystem::create_directories(folder.path / "Data");
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before it is loaded. In the recipe, bare lines are ingredients and lines with an equals
    // sign are settings.
    std::ofstream(folder.path / "Data" / "crafting.txt")
        << "Recipes\n{\n\tStone Axe\n\t{\n\t\tStone\n\t\tStick\n\t\tcraftTime = 2.5\n\t\tcraftSound = \"Chop\"\n\t}\n"
           "\tStick\n\t{\n\t\tFiber\n\t}\n}\n";
    // Both search folders point to the temporary one, so a recipe file elsewhere can't be picked
    // up instead.
    config.fallbackDirectory = toWide(folder.path.string());
    config.workingDirectory = toWide(folder.path.string());
    crafting.load(*objects, &loading);
    ASSERT_EQ(crafting.getRecipes().size(), 2u);
    EXPECT_EQ(crafting.getRecipes()[0]->name, L"Stone Axe");
    EXPECT_FLOAT_EQ(crafting.getRecipes()[0]->craftTime, 2.5f);
    EXPECT_EQ(crafting.getRecipes()[0]->craftSound, L"Chop");
    // The second recipe gives no sound and falls back to the default.
    EXPECT_EQ(crafting.getRecipes()[1]->craftSound, L"DefaultCraftSound");
    EXPECT_EQ(loading.lines.back(), L"Loading Recipe Stick...");

    config.fallbackDirectory = config.workingDirectory = toWide((folder.path / "nowhere").string());
    // Loading again replaces what was there: even when the file can't be read, the two recipes
    // from before are gone. This call also leaves out the progress display, which is optional.
    crafting.load(*objects);
    EXPECT_TRUE(crafting.getRecipes().empty());
    EXPECT_EQ(countLog(L"Failed to successfully parse crafting.txt!"), 1);
}

}  // namespace

namespace {

// Each time an item goes into a hand its attractors take slots; putting it
// away gives them back, so the 127 slots never run out.
TEST_F(ItemsTest, HandPlacementsGiveTheirAttractorSlotsBack) {
    // The particle fake is told these names before the definition that uses them is read.
    particles.attractorNames = {L"Pull"};
    particles.emitterNames = {L"Sparkle"};
    define(R"(Equipable
{
	Wand
	{
		model = "wand.obj"
		Attractors
		{
			Pull
			{
			}
		}
		Emitters
		{
			Sparkle
			{
			}
		}
	}
})");
    auto* wand = make<EquipableObject>(L"Wand");
    // More rounds than there are slots, so losing even one slot each time would use them all up
    // before the end.
    for (int i = 0; i < 200; ++i) {
        wand->placeWithoutBody(glm::dvec3(0.0), true);
        // Exactly one slot and one emitter are in use in each round; a second would mean that the
        // round before had left something behind.
        ASSERT_EQ(particles.slotsTaken.size(), 1u);
        ASSERT_EQ(particles.emittingCount(), 1u);
        wand->destroyRigidBody(true);
    }
    EXPECT_TRUE(particles.slotsTaken.empty());
    EXPECT_TRUE(particles.liveEmitters.empty());
}

}  // namespace
