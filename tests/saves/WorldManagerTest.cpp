/*
 * Checks how a world's changes are kept, saved and read back. The common path is this: definition
 * files are written below the asset folder, a WorldManager is built on them, addMap picks a world
 * folder, edits go in by cell, and save writes savedata.dat, which a second manager then loads. A
 * new manager for the load matters, since the first still holds its edits in memory. Further tests
 * cover damaged files and their kept copies, the cycling of maps, spawn positions, and edits made
 * on other threads during a save.
 */
#include "PersistenceFixture.h"
#include "archive/HexBytes.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"
#include "core/BinaryArchive.h"
#include "world/saves/WorldManager.h"

#include <cstring>
#include <thread>

using namespace Pallidor::Common;

namespace {
// The cell defaults to 1 and is stored in the object; the cell an object is filed under is the
// separate argument of addGameObject, so callers may pass different ones.
AddedGameObject objectAt(int32_t type, double key, Vector3d position, uint64_t cell = 1) {
    AddedGameObject object;
    object.cellKey = cell;
    object.typeId = type;
    object.placementKey = key;
    object.position = position;
    return object;
}

// Gives one top block with a nested block per name, such as PlaceableObject { Oak { scale = 1 } },
// spread over several lines. The order of the names matters, since portability numbers follow it.
std::string definitionFile(const std::string& top, const std::vector<std::string>& names) {
    std::string text = top + "\n{\n";
    for (const std::string& name : names)
        text += "\t" + name + "\n\t{\n\t\tscale = 1\n\t}\n";
    return text + "}\n";
}
}  // namespace

class WorldManagerTest : public PersistenceFixture {
protected:
    WorldManager::AssetResolver resolver() {
        return [this](const std::wstring& relative) { return wide(assets) + L"/" + relative; };
    }
    void define(const std::string& folder, const std::string& file, const std::vector<std::string>& names,
                const std::string& top = "PlaceableObject") {
        writeFile(assets / "Data/GameObjects" / folder / file, definitionFile(top, names));
    }
    std::filesystem::path saveFile() const { return worldFolder / "savedata.dat"; }
};

TEST_F(WorldManagerTest, FreshWorldSavesItsExactBytes) {
    define("PlaceableObjects", "Trees/trees.txt", {"Oak"});
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    ASSERT_TRUE(world.save());
    // The whole file is compared, so every byte is fixed. The three maps each open with 17 bytes:
    // 5, then an 8-byte count, then 4. The last map holds one entry: 5 bytes, the count 3, Oak in
    // 6 bytes and its number 0 in 4.
    EXPECT_EQ(hexOf(readBytes(saveFile())),
              headerHex(8) +
                  " 00 00 00 00"                                         // seed
                  " 00 00 00 00 00 00 00 00"                             // generator name, empty
                  " 00 00 00 00 00 00 00 00"                             // version, reserved
                  " 00 00 48 44"                                         // 800.0
                  " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // block changes
                  " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // added objects
                  " 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"  // portability map, one entry
                  " 00 00 00 00 00 03 00 00 00 00 00 00 00 4f 00 61 00 6b 00 00 00 00 00");
    EXPECT_TRUE(logged(L"Building Portability Map..."));
    EXPECT_TRUE(logged(L"Saving world to "));
    EXPECT_TRUE(logged(L"Success!"));

    // One changed voxel: pair, cell key, set and change, each preamble once.
    WorldManager edited(resolver());
    edited.addMap(worldFolderWide(), true);
    std::vector<BlockChange> changes{BlockChange{1, 2, 3, 4, 5, 6, 7}};
    edited.applyBlockChanges(0x0A, changes);
    ASSERT_TRUE(edited.save());
    std::string bytes = readBytes(saveFile());
    // 40 header bytes and 24 for the fields before the maps (4 + 8 + 8 + 4, with an empty name)
    // are skipped. Then follow 17 for the map, 13 for the pair (5 and the 8-byte cell key), 17 for
    // the set and 12 for the change (5 and its 7 bytes).
    EXPECT_EQ(hexOf(bytes.substr(40 + 24, 17 + 13 + 17 + 12)),
              "00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"
              " 00 00 00 00 00 0a 00 00 00 00 00 00 00"
              " 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"
              " 00 00 00 00 00 01 02 03 04 05 06 07");
}

TEST_F(WorldManagerTest, WorldRoundTrip) {
    define("PlaceableObjects", "a/defs.txt", {"Oak", "Campfire"});
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    world.seed = -99;
    world.generatorName = L"Islands \u00e9";
    world.generatorVersion = 4;
    world.setTimeOfDay(1999.5f);
    std::vector<BlockChange> changes{BlockChange{0, 33, 5, 1, 2, 3, 9}, BlockChange{7, 7, 7, 0, 0, 0, 0}};
    world.applyBlockChanges(11, changes);
    world.addGameObject(11, objectAt(1, 4.5, {10, 20, 30}, 11));
    world.addGameObject(12, objectAt(0, -8.25, {-1.5, 0, 2}, 12));
    ASSERT_TRUE(world.save());

    WorldManager loaded(resolver());
    loaded.addMap(worldFolderWide(), true);
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ(loaded.seed, -99);
    EXPECT_EQ(loaded.generatorName, L"Islands \u00e9");
    EXPECT_EQ(loaded.generatorVersion, 4);
    EXPECT_EQ(loaded.timeOfDay, 1999.5f);
    EXPECT_EQ(loaded.getPortabilityName(1), L"Campfire");

    BlockChangeSet blocks;
    AddedObjectSet objects;
    ASSERT_TRUE(loaded.getCellChanges(11, blocks, objects));
    ASSERT_EQ(blocks.size(), 2u);
    // The set compares the three voxel coordinates only, so the probe can leave the other fields
    // out.
    EXPECT_EQ(blocks.find(BlockChange{0, 33, 5})->material, 9);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.begin()->position, (Vector3d{10, 20, 30}));
    AddedObjectSet second;
    BlockChangeSet none;
    ASSERT_TRUE(loaded.getCellChanges(12, none, second));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(second.begin()->placementKey, -8.25);
    EXPECT_TRUE(logged(L"Load Successful!"));
}

// The stored numbering wins over the definitions present at load time.
TEST_F(WorldManagerTest, LoadedWorldKeepsItsPortabilityNumbers) {
    define("PlaceableObjects", "a/defs.txt", {"Oak"});
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    ASSERT_TRUE(world.save());

    // Folder 0 comes before folder a, so a fresh scan gives number 0 to Birch. If that stayed
    // after the load, objects saved as type 0 would turn from Oak into Birch.
    define("PlaceableObjects", "0/first.txt", {"Birch"});
    WorldManager later(resolver());
    EXPECT_EQ(later.getPortabilityName(0), L"Birch");
    later.addMap(worldFolderWide(), true);
    ASSERT_TRUE(later.load());
    EXPECT_EQ(later.getPortabilityName(0), L"Oak");
    EXPECT_EQ(later.getPortabilityMap().size(), 1u);
}

TEST_F(WorldManagerTest, PortabilityNumbersRunAcrossFolders) {
    define("PlaceableObjects", "a/one.txt", {"Oak", "Rock"});
    define("PlaceableObjects", "b/two.txt", {"Rock", "Bush"});  // Rock keeps its first number
    writeFile(assets / "Data/GameObjects/CrafterObjects/a/broken.txt", "not a block file");
    define("CrafterObjects", "b/after.txt", {"Anvil"}, "Crafter");  // after the failure: skipped
    define("Characters", "a/wolf.txt", {"Wolf"}, "Character");
    define("EquipableObjects", "a/axe.txt", {"Axe"}, "Equipable");
    // Neither of these two gets a number: this folder is not one that is scanned, and loose.txt
    // lies directly in Characters instead of in a subfolder.
    define("Unlisted", "a/x.txt", {"Ghost"});
    writeFile(assets / "Data/GameObjects/Characters/loose.txt", definitionFile("Character", {"Loose"}));

    WorldManager world(resolver());
    // The repeated Rock uses up no number, so Bush gets 2; the skipped Anvil leaves no gap, so
    // Wolf gets 3.
    PortabilityMap expected{{L"Oak", 0}, {L"Rock", 1}, {L"Bush", 2}, {L"Wolf", 3}, {L"Axe", 4}};
    EXPECT_EQ(world.getPortabilityMap(), expected);
    EXPECT_TRUE(logged(L"Failed to successfully parse"));
    EXPECT_EQ(world.getPortabilityName(99), L"");
}

TEST_F(WorldManagerTest, UnreadableFilesFailCleanlyAndAreKeptAside) {
    WorldManager source(resolver());
    source.addMap(worldFolderWide(), true);
    std::vector<BlockChange> changes{BlockChange{1, 1, 1, 0, 0, 0, 3}};
    source.applyBlockChanges(4, changes);
    source.addGameObject(4, objectAt(0, 1.0, {1, 2, 3}, 4));
    ASSERT_TRUE(source.save());
    const std::string good = readBytes(saveFile());

    std::string crafted = good;
    // A count of 2^40 is put where the file has 1, at byte 40 + 24 + 5 = 69. The load has to fail
    // on it as on the others, not try to read that many entries.
    uint64_t hugeCount = 1ull << 40;
    std::memcpy(crafted.data() + 40 + 24 + 5, &hugeCount, 8);  // the block-change map's count
    // The same fields in save order, but with sizes written at the x86 width, so they do not line
    // up with the 8-byte counts that save writes.
    BinaryArchiveWriter x86(BinaryArchive::kSizeWidthX86);
    x86 << int32_t(0) << std::wstring() << int32_t(0) << int32_t(0) << 800.0f;
    x86 << CellBlockChanges{} << CellAddedObjects{} << PortabilityMap{};

    // Cutting 9 bytes ends the file inside the last map (17 bytes, empty here), after the seed,
    // the block changes and the objects; none of those may be taken over.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 9)},
        {"crafted count", crafted},
        {"written by the x86 build", x86.bytes()},
        {"not an archive", "PlaceableObject\n{\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(worldFolder);
        writeFile(saveFile(), c.bytes);
        log().clear();

        WorldManager world(resolver());
        world.addMap(worldFolderWide(), true);
        world.seed = 77;
        std::vector<BlockChange> own{BlockChange{2, 2, 2, 0, 0, 0, 8}};
        world.applyBlockChanges(3, own);

        EngineGlobals::getInstance()->notices.take();
        EXPECT_FALSE(world.load());
        EXPECT_TRUE(logged(L"Archive signature is invalid!"));
        // The player is told on screen which file was kept where.
        const std::vector<std::wstring> told = EngineGlobals::getInstance()->notices.take();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"savedata.dat could not be read; it is kept as "), std::wstring::npos)
            << toNarrow(told[0]);
        EXPECT_NE(told[0].find(L"savedata.dat.bad, a new world was made."), std::wstring::npos) << toNarrow(told[0]);
        // The record is as it was, the file where it was, a copy beside it.
        EXPECT_EQ(world.seed, 77);
        BlockChangeSet blocks;
        AddedObjectSet objects;
        EXPECT_TRUE(world.getCellChanges(3, blocks, objects));
        EXPECT_FALSE(world.getCellChanges(4, blocks, objects));
        EXPECT_EQ(readBytes(saveFile()), c.bytes);
        EXPECT_EQ(readBytes(worldFolder / "savedata.dat.bad"), c.bytes);

        // A second failed load keeps its own copy; the next save then writes a
        // good file and the copies stay.
        EXPECT_FALSE(world.load());
        EXPECT_EQ(readBytes(worldFolder / "savedata.dat.bad1"), c.bytes);
        // Saving is allowed because a copy exists; without one it is refused, as the last test
        // shows.
        ASSERT_TRUE(world.save());
        EXPECT_EQ(readBytes(worldFolder / "savedata.dat.bad"), c.bytes);
        WorldManager reloaded(resolver());
        reloaded.addMap(worldFolderWide(), true);
        EXPECT_TRUE(reloaded.load());
        EXPECT_EQ(reloaded.seed, 77);
    }
}

TEST_F(WorldManagerTest, MissingFileOrPathLoadsNothing) {
    WorldManager world(resolver());
    EXPECT_FALSE(world.save());
    EXPECT_FALSE(world.load());
    world.addMap(worldFolderWide(), true);
    log().clear();
    EXPECT_FALSE(world.load());
    // A missing file is normal for a new world: the load answers false, but writes no log line and
    // creates nothing.
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(filesBelow(worldFolder).empty());
}

TEST_F(WorldManagerTest, ChangeSetsKeepOneEntryPerVoxelAndObject) {
    WorldManager world(resolver());
    std::vector<BlockChange> changes{BlockChange{1, 2, 3, 0, 0, 0, 5}, BlockChange{1, 2, 3, 9, 9, 9, 6},
                                     BlockChange{4, 4, 4, 0, 0, 0, 1}};
    world.applyBlockChanges(8, changes);
    // The caller's vector is used up by the call, so it must be filled again before each use.
    EXPECT_TRUE(changes.empty());
    std::vector<BlockChange> later{BlockChange{4, 4, 4, 0, 0, 0, 0}};
    world.applyBlockChanges(8, later);

    world.addGameObject(8, objectAt(2, 3.5, {1, 1, 1}));
    world.addGameObject(8, objectAt(2, 3.5, {5, 5, 5}));  // the same object, moved
    world.addGameObject(8, objectAt(3, 3.5, {1, 1, 1}));
    // Type and placement key identify an object; the position is ignored, so this removes the type
    // 3 object although it stands elsewhere.
    world.removeGameObject(8, objectAt(3, 3.5, {0, 0, 0}));
    world.removeGameObject(9, objectAt(3, 3.5, {0, 0, 0}));  // no such cell: nothing

    BlockChangeSet blocks;
    AddedObjectSet objects;
    ASSERT_TRUE(world.getCellChanges(8, blocks, objects));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks.find(BlockChange{1, 2, 3})->material, 6);
    EXPECT_EQ(blocks.find(BlockChange{4, 4, 4})->material, 0);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.begin()->position, (Vector3d{5, 5, 5}));

    // A cell without changes answers false, leaves the outputs and creates nothing.
    EXPECT_FALSE(world.getCellChanges(9, blocks, objects));
    EXPECT_EQ(blocks.size(), 2u);
    // Asked twice, because a first lookup that created the cell would make the second answer true.
    EXPECT_FALSE(world.getCellChanges(9, blocks, objects));

    world.seed = 5;
    world.clear();
    EXPECT_FALSE(world.getCellChanges(8, blocks, objects));
    EXPECT_EQ(world.generatorVersion, 1);
    EXPECT_EQ(world.seed, 5);
}

TEST_F(WorldManagerTest, MapListCycles) {
    WorldManager world(resolver());
    world.addMap(L"a", false);
    world.addMap(L"b", false);
    world.addMap(L"c", true);
    EXPECT_EQ(world.currentMap, 2);
    // A known folder is selected, not added again: the list stays at 3 and index 0 becomes
    // current.
    world.addMap(L"a", true);
    EXPECT_EQ(world.savePaths.size(), 3u);
    EXPECT_EQ(world.currentSavePath(), L"a/savedata.dat");
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        world.nextMap();
        order.push_back(world.currentMap);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(WorldManagerTest, SpawnPointsAndSurvivalCentreComeFromObjects) {
    define("PlaceableObjects", "a/spawn.txt", {"Spawn Point", "Survival Center Medium", "Oak"});
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    world.addGameObject(1, objectAt(0, 1.0, {10, 5, 10}));
    world.addGameObject(2, objectAt(0, 2.0, {20, 6, 20}, 2));
    world.addGameObject(2, objectAt(1, 3.0, {600, 0, 700}, 2));
    world.addGameObject(2, objectAt(2, 4.0, {1, 1, 1}, 2));
    // The file stores only the objects; the loading manager derives spawn points, centre and
    // radius from them and their portability names.
    ASSERT_TRUE(world.save());

    WorldManager loaded(resolver());
    loaded.addMap(worldFolderWide(), true);
    ASSERT_TRUE(loaded.load());
    EXPECT_TRUE(loaded.hasSpawnPoints);
    EXPECT_EQ(loaded.worldRadius, 7);
    EXPECT_EQ(loaded.spawnCentre, (Vector3d{600, 0, 700}));
    EXPECT_TRUE(logged(L"Loaded World has 2 spawn locations specified."));
    Vector3d first = loaded.getSpawnPosition();
    Vector3d second = loaded.getSpawnPosition();
    Vector3d third = loaded.getSpawnPosition();
    // Compared as a sum, so either order passes: spawns stand 1 above their objects, giving 6 + 7
    // = 13. The third call starts over at the first point.
    EXPECT_EQ(first.y + second.y, 5 + 1 + 6 + 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(third, first);
}

TEST_F(WorldManagerTest, RandomSpawnsStayNearTheCentre) {
    WorldManager world(resolver());
    WorldManager twin(resolver());
    world.seedSpawnRandom(42);
    twin.seedSpawnRandom(42);
    // Each offset is one 32-bit draw scaled by 2^-32 onto [-32, 32).
    std::mt19937 draws(42);
    for (int i = 0; i < 100; ++i) {
        Vector3d spawn = world.getSpawnPosition();
        EXPECT_EQ(spawn, twin.getSpawnPosition());
        // The x offset takes the first draw and z the second. A draw of 0 gives -32, 2^31 gives 0,
        // and the largest stays just under 32. These values fit a double exactly, so plain
        // equality works.
        double a = double(draws()) / 4294967296.0 * 64.0 - 32.0;
        double b = double(draws()) / 4294967296.0 * 64.0 - 32.0;
        EXPECT_EQ(spawn, (Vector3d{50000.0 + a, 0.0, 50000.0 + b}));
    }
}

// Network threads edit while the host saves: every save is a whole file.
TEST_F(WorldManagerTest, EditsWhileSaving) {
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    std::vector<std::thread> editors;
    for (int t = 0; t < 3; ++t) {
        editors.emplace_back([&world, t] {
            for (int i = 0; i < 200; ++i) {
                std::vector<BlockChange> changes{BlockChange{uint8_t(i % 34), uint8_t(t), 0, 0, 0, 0, 1}};
                world.applyBlockChanges(uint64_t(i % 7), changes);
                world.addGameObject(uint64_t(t), objectAt(t, double(i), {0, 0, 0}, uint64_t(t)));
            }
        });
    }
    // Each save is read back by a new manager while the editors may still be running; a
    // half-written or inconsistent file would fail the load.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(world.save());
        WorldManager reader(resolver());
        reader.addMap(worldFolderWide(), true);
        ASSERT_TRUE(reader.load());
    }
    // The count below is final only after the joins: thread 1 put 200 different keys into cell 1,
    // and none may be lost.
    for (std::thread& editor : editors)
        editor.join();
    BlockChangeSet blocks;
    AddedObjectSet objects;
    ASSERT_TRUE(world.getCellChanges(1, blocks, objects));
    EXPECT_EQ(objects.size(), 200u);
}

// With every backup name taken no copy can be kept: the unreadable file is
// then never replaced, and the other worlds still save.
TEST_F(WorldManagerTest, UnreadableFileWithoutBackupIsNeverOverwritten) {
    writeFile(saveFile(), "damaged");
    for (int i = 0; i < SaveFileGuard::kMaxBackups; ++i)
        writeFile(worldFolder / ("savedata.dat.bad" + (i ? std::to_string(i) : std::string())), "older");
    WorldManager world(resolver());
    world.addMap(worldFolderWide(), true);
    EXPECT_FALSE(world.load());
    EXPECT_FALSE(world.save());
    EXPECT_EQ(readBytes(saveFile()), "damaged");

    std::filesystem::path otherFolder = temp.path / "Saves" / "Other";
    std::filesystem::create_directories(otherFolder);
    // The refusal belongs to the damaged file's path: after the switch to another folder the same
    // manager saves.
    world.addMap(wide(otherFolder), true);
    EXPECT_TRUE(world.save());
}
