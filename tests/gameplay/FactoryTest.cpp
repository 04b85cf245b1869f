/*
 * Exercises the game object system: definition files become templates, templates are copied into
 * objects, and objects move between the unplaced, world and ambient sound lists. The fixture
 * writes small definition files into a temporary folder, loads them and compares the templates by
 * name and order, so the reading order of the folders is part of what is tested. The last tests
 * point the same system at the shipped Assets folder instead. One test stands apart and checks the
 * arithmetic of the placement key.
 */
#include "Fakes.h"
#include "support/TempFolder.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "gameplay/CraftObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "gameplay/IMaterialCarrier.h"
#include "world/generation/Biome.h"
#include "world/generation/MaterialTable.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/TerrainGenerator.h"
#include <fstream>
#include <set>

namespace {

// Stands in for the placeable classes that register themselves later.
struct TestPlaceable : GameObjectWithPhysics {
    TestPlaceable() = default;
    // Copies ambient but not the two counters, which start again at 0. A count read from a
    // template therefore tells what happened to that template itself.
    TestPlaceable(const TestPlaceable& o) : GameObjectWithPhysics(o), ambient(o.ambient) {}
    void onDefinitionLoaded() override { ++definitionsLoaded; }
    void postLoad() override { ++postLoads; }
    // The base class goes first so that keys such as mass still take effect. Any nonzero value
    // switches ambient on.
    void parseNumber(const std::wstring& key, double value) override {
        GameObjectWithPhysics::parseNumber(key, value);
        if (key == L"ambient")
            ambient = value != 0;
    }
    bool hasAmbientSound() const override { return ambient; }
    bool ambient = false;
    int definitionsLoaded = 0;
    int postLoads = 0;
};

// Carries a material number so that the lookup by material can be tested; -1 stands until the
// definition gives one. Its parseNumber does not call the base class, so other numeric keys are
// ignored here.
struct TestMaterialObject : GameObjectWithPhysics, IMaterialCarrier {
    TestMaterialObject() = default;
    TestMaterialObject(const TestMaterialObject&) = default;
    void parseNumber(const std::wstring& key, double value) override {
        if (key == L"material")
            materialIndex = int(value);
    }
    int getMaterialIndex() const override { return materialIndex; }
    int materialIndex = -1;
};

class Factory : public GameplayFixture {
protected:
    // Two folder roots are set up, Assets as the fallback and work as a search folder, to show how
    // definitions from both combine. The test classes are registered before any load, because a
    // block whose type has no class is skipped with a warning.
    Factory() {
        config.fallbackDirectory = toWide((temp.path / "Assets").string());
        config.searchFolders = {toWide((temp.path / "work").string())};
        system = std::make_unique<GameObjectSystem>(services);
        services.objects = system.get();
        system->registerObjectClass(eObjectTypePlaceable, GameObjectSystem::objectClassOf<TestPlaceable>());
        system->registerObjectClass(eObjectTypePlaceableMaterial,
                                    GameObjectSystem::objectClassOf<TestMaterialObject>());
        globals->gameObjectSystem = system.get();
    }
    // The system goes first, while the temporary folder and the services still exist; then the
    // global pointer is cleared so that it does not dangle.
    ~Factory() override {
        system.reset();
        globals->gameObjectSystem = nullptr;
    }
    // Creates missing folders and replaces a file that is already there, which is how the tests
    // change a definition between loads. The stream is a temporary, so the text is written out and
    // closed before the function returns.
    void write(const std::string& relative, const std::string& text) {
        auto path = temp.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Keeps the list order and any duplicates; the tests rely on both.
    std::vector<std::wstring> templateNames() {
        std::vector<std::wstring> names;
        for (GameObject* o : system->templates().getObjects())
            names.push_back(o->name);
        return names;
    }
    // Makes a real object from the template, so it also shows that the value survives the copy.
    // The object is listed as unplaced and left with the system. The cast is unchecked: the name
    // must belong to a class with physics. A missing template gives -1, which none of the expected
    // masses use.
    float massOf(const std::wstring& name) {
        GameObject* o = system->createGameObject(name, true);
        EXPECT_NE(o, nullptr) << toNarrow(name);
        return o ? static_cast<GameObjectWithPhysics*>(o)->mass : -1.0f;
    }

    TempFolder temp;
    std::unique_ptr<GameObjectSystem> system;
};

// The outer block names the type, each inner block names one object, and its lines set the values:
// a Crate of mass 1 and a Barrel of mass 2.
const char* kPlaceables = "PlaceableObject\n{\nCrate\n{\nmass = 1\n}\nBarrel\n{\nmass = 2\n}\n}\n";

}  // namespace

TEST_F(Factory, TemplatesFromDefinitionSubfolders) {
    // Lies directly in the kind folder, not in a subfolder, and is not read: Direct is missing
    // from the names below.
    write("Assets/Data/GameObjects/PlaceableObjects/direct.txt", "PlaceableObject\n{\nDirect\n{\n}\n}\n");
    write("Assets/Data/GameObjects/PlaceableObjects/wood/crate.txt", kPlaceables);
    write("work/Data/GameObjects/PlaceableObjects/wood/crate.txt", "PlaceableObject\n{\nCrate\n{\nmass = 3\n}\n}\n");
    // One subfolder is the limit; a file nested deeper is passed over, so Deep never appears.
    write("Assets/Data/GameObjects/PlaceableObjects/wood/deeper/x/y.txt", "PlaceableObject\n{\nDeep\n{\n}\n}\n");
    // The folder does not decide the type; the top block names do.
    write("Assets/Data/GameObjects/EquipableObjects/misc/stick.txt", "Craft\n{\nStick\n{\n}\n}\n");
    write("Assets/FX/Emitters/odd/thing.txt", "Gadgets\n{\nThing\n{\n}\n}\n");
    // Holds a value but no named inner block, so it yields no template.
    write("Assets/Data/GameObjects/Characters/none/empty.txt", "PlaceableObject\n{\nmass = 4\n}\n");
    write("Assets/Data/GameObjects/Characters/many/set.txt",
          "Definitions\n{\nCraft\n{\nRope\n{\ngridSizeX = 2\n}\n}\nPlaceableObject\n{\nLamp\n{\n}\n}\n}\n");
    // Of two folders, the one read first wins.
    write("Assets/Data/GameObjects/PlaceableMaterials/a/rope.txt", "Craft\n{\nRope\n{\ngridSizeX = 1\n}\n}\n");

    system->loadGameObjects();
    // PlaceableMaterials comes first with Rope, then PlaceableObjects with Crate and Barrel from
    // Assets and the second Crate from work, then EquipableObjects with Stick, then Characters
    // with the other Rope and Lamp. Duplicates stay in the list, and a lookup returns the
    // earliest: Crate has mass 1, not 3, and Rope has gridSizeX 1, not 2.
    EXPECT_EQ(templateNames(),
              (std::vector<std::wstring>{L"Rope", L"Crate", L"Barrel", L"Crate", L"Stick", L"Rope", L"Lamp"}));
    EXPECT_EQ(massOf(L"Crate"), 1.0f);
    EXPECT_EQ(massOf(L"Barrel"), 2.0f);
    EXPECT_EQ(system->findTemplate(L"Rope")->gridSizeX, 1);
    EXPECT_EQ(system->findTemplate(L"Crate")->objectType, eObjectTypePlaceable);
    EXPECT_NE(dynamic_cast<CraftObject*>(system->createGameObject(L"Stick", true)), nullptr);
    for (GameObject* o : system->templates().getObjects())
        if (auto* p = dynamic_cast<TestPlaceable*>(o)) {
            // Both hooks run exactly once per template; the objects made by massOf are not in this
            // list.
            EXPECT_EQ(p->definitionsLoaded, 1);
            EXPECT_EQ(p->postLoads, 1);
        }
    EXPECT_EQ(loading.lines.front(), L"Loading Game Object Rope...");

    // A second load appends behind: lookups still find the first.
    write("Assets/Data/GameObjects/PlaceableObjects/wood/crate.txt", "PlaceableObject\n{\nCrate\n{\nmass = 9\n}\n}\n");
    system->loadGameObjects();
    // The first load gave 7 templates. The second adds 6, because the rewritten crate file no
    // longer defines Barrel.
    EXPECT_EQ(system->templates().size(), 13u);
    EXPECT_EQ(massOf(L"Crate"), 1.0f);
}

// A reload replaces the templates; objects made before keep theirs alive.
// A definition that does not parse, or a reload that reads nothing, keeps
// the templates there were.
TEST_F(Factory, AReloadReplacesTheTemplatesUnlessItFails) {
    write("Assets/Data/GameObjects/PlaceableObjects/wood/crate.txt", kPlaceables);
    system->loadGameObjects();
    GameObject* before = system->createGameObject(L"Crate", true);
    ASSERT_NE(before, nullptr);

    write("Assets/Data/GameObjects/PlaceableObjects/wood/crate.txt", "PlaceableObject\n{\nCrate\n{\nmass = 9\n}\n}\n");
    EXPECT_TRUE(system->reloadGameObjects());
    EXPECT_EQ(templateNames(), std::vector<std::wstring>{L"Crate"});
    EXPECT_EQ(massOf(L"Crate"), 9.0f);
    auto* fresh = dynamic_cast<TestPlaceable*>(system->findTemplate(L"Crate"));
    ASSERT_NE(fresh, nullptr);
    // A count of 1 shows that the reload ran the hook on the new template too.
    EXPECT_EQ(fresh->postLoads, 1);
    EXPECT_EQ(before->name, L"Crate") << "an object made before the reload stays whole";

    // The good crate file is still there beside it, so this shows that a reload with one bad file
    // is dropped as a whole rather than applied in part.
    write("Assets/Data/GameObjects/PlaceableObjects/zz/bad.txt", "this is not a data file\n");
    EXPECT_FALSE(system->reloadGameObjects());
    EXPECT_EQ(templateNames(), std::vector<std::wstring>{L"Crate"});
    // Compares the pointer, not just the name: the very same template must survive, and the next
    // check shows that its hook was not run again.
    EXPECT_EQ(system->findTemplate(L"Crate"), fresh);
    EXPECT_EQ(fresh->postLoads, 1);

    std::filesystem::remove_all(temp.path / "Assets");
    EXPECT_FALSE(system->reloadGameObjects()) << "nothing read";
    EXPECT_EQ(system->findTemplate(L"Crate"), fresh);
    EXPECT_EQ(massOf(L"Crate"), 9.0f);
}

TEST_F(Factory, AnUnreadableFileEndsThatFolderOnly) {
    write("Assets/Data/GameObjects/PlaceableObjects/a/good.txt", "PlaceableObject\n{\nGood\n{\n}\n}\n");
    write("Assets/Data/GameObjects/PlaceableObjects/b/bad.txt", "this is not a data file\n");
    write("Assets/Data/GameObjects/PlaceableObjects/c/late.txt", "PlaceableObject\n{\nLate\n{\n}\n}\n");
    write("work/Data/GameObjects/PlaceableObjects/d/other.txt", "PlaceableObject\n{\nOther\n{\n}\n}\n");
    write("Assets/Data/GameObjects/EquipableObjects/e/next.txt", "PlaceableObject\n{\nNext\n{\n}\n}\n");
    // The bad file in b ends PlaceableObjects altogether: Late in the next subfolder and Other
    // under the work root are both lost. Good was read before it and stays, and EquipableObjects
    // is still read, which gives Next.
    system->loadGameObjects();
    EXPECT_EQ(templateNames(), (std::vector<std::wstring>{L"Good", L"Next"}));
    EXPECT_EQ(countLog(L"Failed to successfully parse " +
                       toWide((temp.path / "Assets/Data/GameObjects/PlaceableObjects/b/bad.txt").string())),
              1);
}

TEST_F(Factory, ManifestAdmitsNamedFilesOnly) {
    config.useManifest = true;
    for (const char* name : {"crate", "barrel", "lamp", "rope", "stick", "spaced", "padded"})
        write(std::string("Assets/Data/GameObjects/PlaceableObjects/set/") + name + ".txt",
              std::string("PlaceableObject\n{\n") + name + "\n{\n}\n}\n");
    system->loadGameObjects();
    EXPECT_TRUE(system->templates().getObjects().empty());  // no manifest: nothing is read

    write("Assets/Data/gameobjects.mf",
          "crate\n# barrel\nlamp // not this\n   \t\nRope\nstick\r\n  spaced\npadded  \n");
    // Of the seven files three get in. The line for barrel is a comment, the text after lamp
    // spoils that name, Rope differs from rope.txt in case, and padded keeps its trailing blanks.
    // The carriage return after stick is dropped.
    system->loadGameObjects();
    // Blanks before the name go; blanks after it stay in front of ".txt".
    EXPECT_EQ(templateNames(), (std::vector<std::wstring>{L"crate", L"spaced", L"stick"}));
    EXPECT_EQ(system->getManifest().count(L"padded  .txt"), 1u);
    EXPECT_EQ(system->getManifest().count(L"stick.txt"), 1u);

    // Clears what the loads logged, so the count below concerns the failed lookup alone.
    log.lines.clear();
    EXPECT_EQ(system->createGameObject(L"barrel", true), nullptr);
    EXPECT_EQ(countLog(L"searched for"), 0);  // silent with the manifest in use

    // A line longer than 255 characters is read in pieces of 255, each a name.
    write("Assets/Data/gameobjects.mf", std::string(255, 'x') + "lamp\n");
    system->loadGameObjects();
    // The 259 characters split into 255 and 4, so the leftover "lamp" becomes an entry of its own.
    EXPECT_EQ(system->getManifest().count(std::wstring(255, L'x') + L".txt"), 1u);
    EXPECT_EQ(system->getManifest().count(L"lamp.txt"), 1u);
}

TEST_F(Factory, CreatingObjects) {
    write("Assets/Data/GameObjects/PlaceableObjects/wood/crate.txt", kPlaceables);
    system->loadGameObjects();
    GameObject* templ = system->findTemplate(L"Crate");
    // Set on the template to show that the count is not inherited: a new object starts with a
    // stack of 1.
    templ->stackCount = 5;
    EXPECT_EQ(system->getTemplateStackCount(L"Crate"), 5);
    EXPECT_EQ(system->getTemplateStackCount(L"Nothing"), 0);

    // With false the object enters no list and belongs to the caller, who deletes it below; with
    // true it is listed as unplaced and stays with the system.
    GameObject* loose = system->createGameObject(L"Crate", false);
    GameObject* kept = system->createGameObject(L"Crate", true);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->stackCount, 1);
    EXPECT_EQ(loose->name, L"Crate");
    EXPECT_EQ(static_cast<GameObjectWithPhysics*>(loose)->mass, 1.0f);
    EXPECT_FALSE(system->unplacedObjects().isListed(loose));
    EXPECT_TRUE(system->unplacedObjects().isListed(kept));
    delete loose;

    EXPECT_EQ(system->createGameObject(L"Nothing", true), nullptr);
    EXPECT_EQ(countLog(L"GameObject Nothing searched for, but not found!"), 1);
    // Both numbers are outside the valid types; each call returns null and logs the warning once.
    EXPECT_EQ(system->createBaseGameObject(10), nullptr);
    EXPECT_EQ(system->createBaseGameObject(-1), nullptr);
    EXPECT_EQ(countLog(L"createBaseGameObject called with an invalid object type!"), 2);
    // The name is still found, but its type is now one past the last valid one, so creation fails
    // at the type check. This comes after the other uses of Crate because the template is unusable
    // from here on.
    templ->objectType = eObjectTypeMax;
    EXPECT_EQ(system->createGameObject(L"Crate", true), nullptr);
    EXPECT_EQ(countLog(L"WARNING: createGameObject called with an invalid object type!"), 1);

    // Block names must match in case; otherwise the type is invalid.
    EXPECT_EQ(system->typeFromBlockName(L"Hand"), eObjectTypeFirstPersonHands);
    EXPECT_EQ(system->typeFromBlockName(L"hand"), eObjectTypeInvalid);
}

TEST_F(Factory, PlaceableMaterialTemplateByMaterialIndex) {
    write("Assets/Data/GameObjects/PlaceableMaterials/m/m.txt",
          "PlaceableMaterial\n{\nDirt Block\n{\nmaterial = 3\n}\nStone Block\n{\nmaterial = 200\n}\n}\n");
    system->loadGameObjects();
    // An index above 127 is used on purpose: held in a signed byte, 200 would turn into -56 and
    // not be found.
    EXPECT_EQ(system->findPlaceableMaterialByMaterial(200)->name, L"Stone Block");
    EXPECT_EQ(system->findPlaceableMaterialByMaterial(3)->name, L"Dirt Block");
    EXPECT_EQ(system->findPlaceableMaterialByMaterial(4), nullptr);
}

TEST_F(Factory, PlacingAndRemovingMovesBetweenLists) {
    write("Assets/Data/GameObjects/PlaceableObjects/w/w.txt",
          "PlaceableObject\n{\nCrate\n{\n}\nFire\n{\nambient = 1\n}\n}\n");
    system->loadGameObjects();
    GameObject* crate = system->createGameObject(L"Crate", true);
    GameObject* fire = system->createGameObject(L"Fire", true);
    // Crate is placed with both flags set and Fire with neither, so the terrain hears of Crate
    // alone and exactly one call is recorded.
    system->addToWorld(crate, true, true);
    system->addToWorld(fire, false, false);
    EXPECT_TRUE(system->worldObjects().isListed(crate));
    EXPECT_FALSE(system->unplacedObjects().isListed(crate));
    // Fire has ambient = 1 in its definition, so placing it also files it in the ambient sound
    // list; Crate lacks the value and stays out.
    EXPECT_TRUE(system->ambientSoundObjects().isListed(fire));
    EXPECT_FALSE(system->ambientSoundObjects().isListed(crate));
    ASSERT_EQ(terrain.calls.size(), 1u);
    EXPECT_TRUE(terrain.calls[0].add && terrain.calls[0].announce);

    // With these flags the object goes back to the unplaced list, and the terrain gets a second
    // call, a removal without announcement.
    system->removeFromWorld(crate, false, true, false);
    EXPECT_TRUE(system->unplacedObjects().isListed(crate));
    EXPECT_FALSE(system->worldObjects().isListed(crate));
    EXPECT_FALSE(terrain.calls[1].add || terrain.calls[1].announce);

    log.lines.clear();
    // Fire has to leave the world list and the ambient list together. The empty log shows that no
    // list was asked to remove something it did not hold.
    system->removeFromWorld(fire, true, false, false);
    EXPECT_FALSE(system->ambientSoundObjects().isListed(fire));
    EXPECT_EQ(system->worldObjects().size(), 0u);
    EXPECT_TRUE(log.lines.empty());

    // In neither list: the held list's warning, nothing deleted.
    GameObject* stray = system->createGameObject(L"Crate", false);
    system->removeFromWorld(stray, true, false, false);
    EXPECT_EQ(countLog(L"not in the container, Crate!"), 1);
    // Still the test's to delete, since the failed removal left it alone.
    delete stray;
}

// The key is x - z + y - qx - qy + qz - qw. The first case gives 1 - 3 + 2 - 1 = -1, the second
// 0.5 + 10 - 0.5 - 0.25 + 0.125 - 0.5 = 9.375. The comparison is exact, so a different order of
// the terms could round differently and fail. The third case widens the float 0.1f, because the
// double 0.1 is a slightly different number.
TEST(PlacementKey, LeftToRightOverPositionAndRotation) {
    struct Case {
        glm::dvec3 position;
        glm::quat rotation;
        double key;
    } cases[] = {
        {{1, 2, 3}, quatXYZW(0, 0, 0, 1), -1.0},
        {{50000.25, 10, 49999.75},
         quatXYZW(0.5f, 0.25f, 0.125f, 0.5f),
         50000.25 - 49999.75 + 10 - 0.5 - 0.25 + 0.125 - 0.5},
        {{0, 0, 0}, quatXYZW(0.1f, 0, 0, 1), -double(0.1f) - 1.0},
    };
    for (const Case& c : cases) {
        GameObjectWithPhysics object;
        object.setPosition(c.position);
        // The second rotation is not of unit length, so the expected key holds only if the
        // rotation is stored as given, without normalizing.
        object.setRotation(c.rotation);
        EXPECT_EQ(computePlacementKey(&object), c.key);
    }
    EXPECT_EQ(computePlacementKey(nullptr), 0.0);
    // There is no fixture here to tear the globals down, so the test does it itself.
    EngineGlobals::destroyInstance();
}

// The bundled definitions read cleanly, every kind folder giving templates.
TEST_F(Factory, BundledDefinitionsLoad) {
    config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
    // Leaves the bundled folder as the one source; the work folder from the fixture is out of the
    // way.
    config.searchFolders.clear();
    for (int type = 0; type < eObjectTypeMax; ++type)
        system->registerObjectClass(static_cast<eObjectType>(type), GameObjectSystem::objectClassOf<TestPlaceable>());
    // Must follow the loop: the later registration replaces the test class for this type.
    system->registerObjectClass(eObjectTypeCraft, GameObjectSystem::objectClassOf<CraftObject>());
    system->loadGameObjects();
    EXPECT_EQ(countLog(L"Failed to successfully parse"), 0);
    std::set<int> types;
    for (GameObject* o : system->templates().getObjects())
        types.insert(o->objectType);
    for (int type : {eObjectTypePlaceable, eObjectTypeEquipable, eObjectTypeCrafter, eObjectTypePlaceableMaterial,
                     eObjectTypeCharacter, eObjectTypeFirstPersonHands})
        EXPECT_EQ(types.count(type), 1u) << type;
    // Emitters and attractors belong to the particle system, not the factory.
    for (int type : {eObjectTypeEmitter, eObjectTypeParticleAttractor})
        EXPECT_EQ(types.count(type), 0u) << type;
    // Two sample values show that the contents were read, not just the names. The cast on the next
    // line relies on the loop above having given this type a class with physics.
    EXPECT_EQ(system->findTemplate(L"Supply Crate")->gridSizeX, 2);
    EXPECT_TRUE(static_cast<GameObjectWithPhysics*>(system->findTemplate(L"Supply Crate"))->activePhysics);
}

// The client's start: with the classes the factory registers itself, every
// block of the shipped definition folders has a class, so nothing is
// skipped with a warning (the particle folders are not read here at all).
TEST_F(Factory, ShippedDefinitionsLoadQuietlyWithTheFactorysOwnClasses) {
    config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
    config.searchFolders.clear();
    // A separate system is needed because the fixture's own has the test classes registered over
    // the built-in ones.
    auto own = std::make_unique<GameObjectSystem>(services);
    own->loadGameObjects();
    EXPECT_EQ(countLog(L"No object class is registered"), 0);
    EXPECT_EQ(countLog(L"Failed to successfully parse"), 0);
    // Without this, the two zero counts above would also hold if nothing had been read.
    EXPECT_GT(own->templates().size(), 0u);
    EXPECT_EQ(own->templates().findByName(L"Campfire Flame"), nullptr);

    // An emitter block misplaced among the object definitions is still
    // reported: the factory has no class for it.
    write("Assets/Data/GameObjects/PlaceableObjects/fx/stray.txt", "Emitters\n{\nStray\n{\n}\n}\n");
    config.fallbackDirectory = toWide((temp.path / "Assets").string());
    // A new system again, so no templates carry over. The log is not cleared, but the earlier
    // count was 0, so the single warning comes from this load.
    auto stray = std::make_unique<GameObjectSystem>(services);
    stray->loadGameObjects();
    EXPECT_EQ(countLog(L"No object class is registered for Emitters definitions."), 1);
}

// Every object the shipped generators scatter has a shipped template.
TEST_F(Factory, EveryObjectTheShippedGeneratorsPlaceHasATemplate) {
    config.fallbackDirectory = toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets");
    config.searchFolders.clear();
    for (int type = 0; type < eObjectTypeMax; ++type)
        system->registerObjectClass(static_cast<eObjectType>(type), GameObjectSystem::objectClassOf<TestPlaceable>());
    system->loadGameObjects();
    MaterialTable materials;
    // Fatal, because the generators below are built on this table.
    ASSERT_TRUE(materials.loadFile(toWide(std::string(VORRICK_SOURCE_DIR) + "/Assets/Data/materials.txt")));
    std::set<std::wstring> named;
    for (const wchar_t* generatorName : {L"Creative", L"Survival"}) {
        TerrainGenerator generator(&materials, &config, 5);
        generator.load(generatorName, 1);
        for (const auto& biome : generator.biomes)
            for (const auto& rule : biome->placementRules) {
                // A rule can leave its object empty, and an empty name is no template to look for.
                // Names from its clusters are gathered as well, and the set merges repeats between
                // biomes and generators.
                if (!rule->object.empty())
                    named.insert(rule->object);
                for (const ObjectCluster& entry : rule->clusters)
                    named.insert(entry.object);
            }
    }
    // Keeps the loop below from passing on an empty or nearly empty set, should the generators
    // load no rules.
    EXPECT_GE(named.size(), 4u);
    for (const std::wstring& name : named) {
        GameObject* found = system->templates().findByName(name);
        ASSERT_NE(found, nullptr) << toNarrow(name);
        EXPECT_EQ(found->objectType, eObjectTypePlaceable) << toNarrow(name);
        // Scattered objects must stay where the generator puts them. The cast holds because the
        // loop above registered a class with physics for every type.
        EXPECT_FALSE(static_cast<GameObjectWithPhysics*>(found)->activePhysics) << toNarrow(name);
    }
}
