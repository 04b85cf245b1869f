// A player's way through the real client, driven with the mouse and keys as
// a player does: the title screen, a new world with a typed name, the world
// itself (walking, digging, building, the inventory, a tool crafted at a
// bench in survival), quitting, and the same world loaded again from the
// load dialog. What the player did is checked where it lasts, in the world's
// store and the log lines the game prints; each screen is kept as an
// artefact and checked by what it shows.
#include "network/common/CellKey.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include <cmath>
#include <cwchar>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
// After gtest and the engine's headers: Xlib's macros would rename their names.
#include "ClientDriver.h"

using namespace driver;
using namespace driver::screens;

namespace {

constexpr const char* kWorldName = "Journey";
constexpr const char* kWorldSeed = "20261216";

struct Point {
    double x = 0, y = 0, z = 0;
};

// The point of the last log line that starts with `key` after `from`.
bool pointAfter(const std::string& log, const std::string& key, size_t from, Point& out) {
    const size_t at = log.rfind(key);
    if (at == std::string::npos || at < from)
        return false;
    std::istringstream in(log.substr(at + key.size()));
    char comma = 0;
    return bool(in >> out.x >> comma >> out.y >> comma >> out.z);
}

double horizontalDistance(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// What the world's store holds near a point: the edited voxels (world
// position and material) and the placed objects by name.
struct Store {
    std::map<std::tuple<int, int, int>, int> voxels;
    std::map<std::wstring, int> objects;
    bool loaded = false;

    int count(const std::wstring& name) const {
        const auto it = objects.find(name);
        return it == objects.end() ? 0 : it->second;
    }
    // Solid here and not in the earlier store: what was built since.
    std::vector<std::tuple<int, int, int>> filledSince(const Store& earlier) const {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& [at, material] : voxels) {
            const auto before = earlier.voxels.find(at);
            if (material != 0 && (before == earlier.voxels.end() || before->second == 0))
                out.push_back(at);
        }
        return out;
    }
    std::vector<std::tuple<int, int, int>> withMaterial(bool empty) const {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& [at, material] : voxels)
            if ((material == 0) == empty)
                out.push_back(at);
        return out;
    }
};

Store readStore(const fs::path& worldFolder, const fs::path& assets, const Point& near) {
    Store store;
    WorldManager world([&](const std::wstring& relative) { return (assets / relative).wstring(); });
    world.addMap(worldFolder.wstring(), true);
    store.loaded = world.load();
    const int cx = int(std::floor(near.x / 32)), cy = int(std::floor(near.y / 32)), cz = int(std::floor(near.z / 32));
    std::set<std::tuple<int, double>> seenObjects;
    for (int x = cx - 1; x <= cx + 1; ++x)
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int z = cz - 1; z <= cz + 1; ++z) {
                if (x < 0 || y < 0 || z < 0)
                    continue;
                Pallidor::Common::BlockChangeSet blocks;
                Pallidor::Common::AddedObjectSet objects;
                if (!world.getCellChanges(makeCellKey(x, y, z), blocks, objects))
                    continue;
                // A voxel on a cell's border is kept by its neighbours too.
                for (const auto& b : blocks)
                    store.voxels[{x * 32 + b.x, y * 32 + b.y, z * 32 + b.z}] = b.material;
                for (const auto& o : objects)
                    if (!o.fromGeneration && seenObjects.insert({o.typeId, o.placementKey}).second)
                        ++store.objects[world.getPortabilityName(o.typeId)];
            }
    return store;
}

class Journey : public DisplayTest {};

// "Start Game" or "Load Game" of the open dialog: the lobby, then the world
// (a world of one's own is entered from the lobby at once) and where the
// player entered it.
::testing::AssertionResult enterWorld(Client& client, Player& p, Point& at) {
    const size_t from = client.log.size();
    if (!p.clickUntil(
            kFirstBigButtonX, kFirstBigButtonY,
            [&] { return client.log.find("Now entering game state: Playing", from) != std::string::npos; }, 60.0))
        return ::testing::AssertionFailure() << "the playing state was not entered\n" << client.log.substr(from);
    if (!client.waitFor("Entered the world at (", kStartSeconds, from) ||
        !pointAfter(client.log, "Entered the world at (", from, at))
        return ::testing::AssertionFailure() << "the world was not entered\n" << client.log.substr(from);
    return ::testing::AssertionSuccess();
}

// Keys held over several of a slow build's frames.
std::string press(const std::string& key) {
    return "keydown " + key + " sleep 1.5 keyup " + key + " sleep 1";
}
// A key held for less than the X server's repeat delay: a text box that has
// the focus takes it once (a repeated Return would send the line at once).
std::string tap(const std::string& key) {
    return "keydown " + key + " sleep 0.4 keyup " + key + " sleep 1";
}

// The client's log beside the screens, however the test ends.
struct KeptLog {
    const Client& client;
    std::string name;
    ~KeptLog() {
        fs::create_directories("artefacts");
        std::ofstream(fs::path("artefacts") / name) << client.log;
    }
};

}  // namespace

TEST_F(Journey, ANewWorldIsPlayedBuiltInCraftedInSavedAndLoadedAgain) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    const fs::path data = folder.path / "data";
    const fs::path world = data / "Halvane" / "Vorrick" / "Saves" / kWorldName;
    const fs::path assets = run / "Assets";

    Point entered;
    std::vector<std::tuple<int, int, int>> dug, built;
    Store beforeCraft;
    {
        Client client(run, data);
        const KeptLog kept{client, "journey_1.log"};
        Player p(display, client);
        Shot shot;
        auto waitForShot = [&](const std::function<bool(const Shot&)>& property, double seconds) {
            return p.waitForShot(property, seconds, shot);
        };

        // The title screen with its tabs' names.
        ASSERT_TRUE(reachTitle(client, p, shot));
        p.keep("journey_01_title.png");
        expectTitleScreen(p, shot);
        const Shot title = shot;

        // New World: the dialog with "Start Game" and a typed name.
        const Shot::Rect dialog = p.rect(kDialogX + 40, kDialogY + 40, 1440, 600);
        ASSERT_TRUE(openTab(
            p, 0,
            [&](const Shot& s) {
                return Player::differenceBetween(title, s, dialog) > 12.0 &&
                       s.brightPixels(firstBigButton(p), 480) > 20;
            },
            shot))
            << "the new-world dialog did not open";
        p.keep("journey_02_new_world.png");
        // The name box of the first option row (200 wide, 12 inside its right end).
        const double nameX = kDialogX + 462 + 786 + 100, nameY = kDialogY + 50 + 33 + 5 + 16;
        const Shot::Rect nameBox = p.rect(nameX - 100, nameY - 16, 200, 32);
        // Focused, the box turns green and its default text goes.
        Shot focused;
        ASSERT_TRUE(p.clickUntil(
            nameX, nameY,
            [&] {
                focused = p.shot();
                const Shot::Stats box = focused.stats(nameBox);
                return box.mean[1] > box.mean[0] + 4.0 && box.spread < 9.5;
            },
            10.0))
            << "the name box did not take the focus";
        ASSERT_TRUE(p.type(kWorldName));
        EXPECT_TRUE(client.waitUntil([&] { return p.shot().stats(nameBox).spread > 9.5; }, 10.0))
            << "the typed name does not show";
        p.keep("journey_03_named.png");
        // A seed of our own: the same world in every run (the spawn still
        // varies within it, so the steps below cope with hills and slopes).
        const double seedY = nameY + 47;
        const Shot::Rect seedBox = p.rect(nameX - 100, seedY - 16, 200, 32);
        ASSERT_TRUE(p.click(nameX, seedY));
        ASSERT_TRUE(p.type(kWorldSeed));
        EXPECT_TRUE(client.waitUntil([&] { return p.shot().stats(seedBox).spread > 9.5; }, 10.0))
            << "the typed seed does not show";

        // Start Game.
        ASSERT_TRUE(enterWorld(client, p, entered));
        EXPECT_TRUE(fs::is_directory(world)) << "the world's folder is named as typed";

        // The world behind the hot bar (creative mode).
        const Shot::Rect hotBar = screens::hotBar(p);
        ASSERT_TRUE(waitForShot([&](const Shot& s) { return s.stats({0, 0, s.width, s.height}).spread > 10.0; }, 60.0));
        p.keep("journey_04_playing.png");

        // Two seconds forward.
        ASSERT_TRUE(p.input("sleep 1 keydown w sleep 2 keyup w sleep 1"));
        p.keep("journey_05_walked.png");

        // Saves with the key and reads the store back once it is written.
        auto saveAndRead = [&] {
            const size_t from = client.log.size();
            Store store;
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (!p.input("keydown ctrl keydown s sleep 1.5 keyup s keyup ctrl sleep 1"))
                    break;
                // "Saving world to ... Success!": the world's file is in place.
                auto written = [&] {
                    const size_t at = client.log.find("Saving world to ", from);
                    return at != std::string::npos && client.log.find("Success!", at) != std::string::npos;
                };
                if (client.waitUntil(written, 30.0))
                    return readStore(world, assets, entered);
            }
            return store;
        };

        // The creative inventory, and from it a block to build with, a bench
        // and what an axe is made of into the hot bar.
        const Shot::Rect window = p.rect(591, 115, 738, 690);
        const Shot playing = p.shot();
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ASSERT_TRUE(p.input(press("i")));
            opened = p.waitForChange(window, playing, 10.0, 20.0);
        }
        ASSERT_TRUE(opened) << "the inventory did not open";
        p.keep("journey_06_inventory.png");
        // Grid slot (column, row) of each item, in the order of the object
        // definitions, and the hot bar slot it goes to.
        struct Pick {
            const wchar_t* name;
            int column, row, hotSlot;
        };
        const Pick picks[] = {
            {L"Workbench", 5, 4, 1}, {L"Stick", 6, 2, 2}, {L"Flint Shard", 1, 3, 3}, {L"Plant Fiber", 0, 3, 4}};
        // Not every item has its picture yet: what went where shows when
        // each is put down below.
        const Shot empty = p.shot();
        ASSERT_TRUE(p.click(678, 192));
        ASSERT_TRUE(p.click(600, 1017));
        for (const Pick& pick : picks) {
            ASSERT_TRUE(p.click(678 + 89 * pick.column, 192 + 89 * pick.row));
            ASSERT_TRUE(p.click(600 + 90 * pick.hotSlot, 1017));
        }
        EXPECT_TRUE(p.waitForChange(p.rect(690 - 39, 978, 78, 78), empty, 10.0, 6.0)) << "no bench in the hot bar";
        p.keep("journey_07_hot_bar.png");
        const Shot filled = p.shot();
        bool closed = false;
        for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
            // Over the window, whose keys close it.
            ASSERT_TRUE(p.input("mousemove --window " + std::to_string(p.window) + " " + std::to_string(p.px(960)) +
                                " " + std::to_string(p.py(700)) + " sleep 1 " + press("i")));
            closed = p.waitForChange(window, filled, 10.0, 20.0);
        }
        ASSERT_TRUE(closed) << "the inventory did not close";

        // Down at the ground a step or two ahead (a pitch of 0.8), dig;
        // turned aside as far, build with the block (looking further down
        // each time the ground there is out of reach, as on a slope).
        const size_t editsFrom = client.log.size();
        ASSERT_TRUE(p.input("mousemove_relative -- 0 200 sleep 0.5 mousemove_relative -- 0 200 sleep 3"));
        Store afterDig;
        for (int attempt = 0; attempt < 3 && dug.empty(); ++attempt) {
            ASSERT_TRUE(p.input("mousedown 1 sleep 1.5 mouseup 1 sleep 1"));
            afterDig = saveAndRead();
            dug = afterDig.withMaterial(true);
        }
        p.keep("journey_08_dug.png");
        ASSERT_FALSE(dug.empty()) << "no dug voxel in the store\n" << client.log.substr(editsFrom);
        ASSERT_TRUE(p.input("mousemove_relative -- 400 0 sleep 3"));
        for (int attempt = 0; attempt < 3 && built.empty(); ++attempt) {
            if (attempt > 0) {
                ASSERT_TRUE(p.input("mousemove_relative -- 0 100 sleep 3"));
            }
            ASSERT_TRUE(p.input("mousedown 3 sleep 1.5 mouseup 3 sleep 1"));
            built = saveAndRead().filledSince(afterDig);
        }
        p.keep("journey_09_built.png");
        ASSERT_FALSE(built.empty()) << "no built voxel in the store\n" << client.log.substr(editsFrom);
        for (const auto& at : built)
            EXPECT_EQ(std::count(dug.begin(), dug.end(), at), 0) << "built where it was dug";

        // The wheel goes from the block to each in turn, and it is put down
        // where the view aims.
        for (const Pick& pick : picks) {
            ASSERT_TRUE(p.input("click 4 sleep 2"));
            const std::string placed = "Placed " + std::string(pick.name, pick.name + std::wcslen(pick.name)) + " at (";
            const size_t from = client.log.size();
            bool done = false;
            for (int attempt = 0; attempt < 3 && !done; ++attempt) {
                ASSERT_TRUE(p.input("mousedown 1 sleep 1.5 mouseup 1 sleep 1"));
                done = client.waitUntil([&] { return client.log.find(placed, from) != std::string::npos; }, 10.0);
            }
            ASSERT_TRUE(done) << placed << "\n" << client.log.substr(from);
        }
        beforeCraft = saveAndRead();
        EXPECT_GE(beforeCraft.count(L"Workbench"), 1);
        EXPECT_GE(beforeCraft.count(L"Stick"), 1);
        p.keep("journey_10_laid_out.png");

        // Typed into the chat window: a line, and Return sends it.
        auto command = [&](const std::string& line) {
            const Shot::Rect chat = p.rect(0, 1000, 500, 60);
            const Shot before = p.shot();
            bool open = false;
            for (int attempt = 0; attempt < 3 && !open; ++attempt) {
                if (!p.input(tap("Return")))
                    return false;
                open = p.waitForChange(chat, before, 10.0, 3.0);
            }
            return open && p.type(line) && p.input(tap("Return"));
        };

        // Survival: the hand slot in place of the hot bar.
        const Shot::Rect handSlot = p.rect(1140, 977, 140, 128);
        const Shot creative = p.shot();
        ASSERT_TRUE(command("/gamemode 1"));
        EXPECT_TRUE(p.waitForChange(hotBar, creative, 20.0)) << "the survival HUD did not show";
        p.keep("journey_11_survival.png");
        EXPECT_GT(standsOut(p.shot(), handSlot), 4.0) << "the hand slot does not stand out";

        // At the bench: the axe.
        const size_t craftFrom = client.log.size();
        bool crafting = false;
        for (int attempt = 0; attempt < 3 && !crafting; ++attempt) {
            ASSERT_TRUE(p.input(press("e")));
            crafting = client.waitUntil(
                [&] {
                    return client.log.find("Crafting ", craftFrom) != std::string::npos ||
                           client.log.find("Nothing to craft!", craftFrom) != std::string::npos;
                },
                10.0);
        }
        ASSERT_NE(client.log.find("Crafting Axe...", craftFrom), std::string::npos) << client.log.substr(craftFrom);
        ASSERT_TRUE(client.waitFor("Crafted Axe.", 60.0, craftFrom)) << client.log.substr(craftFrom);
        p.keep("journey_12_crafted.png");

        // Back in creative mode, save and quit.
        const Shot survival = p.shot();
        ASSERT_TRUE(command("/gamemode 0"));
        EXPECT_TRUE(p.waitForChange(hotBar, survival, 20.0)) << "the creative HUD did not show";
        const Store crafted = saveAndRead();
        EXPECT_EQ(crafted.count(L"Axe"), beforeCraft.count(L"Axe") + 1);
        ASSERT_TRUE(command("/quit"));
        EXPECT_EQ(client.waitExit(180.0), 0) << client.log;
    }

    // What lasts: the edits, the bench and the axe, and not what the axe
    // was made of; the player where it walked to.
    const Store saved = readStore(world, assets, entered);
    ASSERT_TRUE(saved.loaded);
    auto materialAt = [](const Store& store, const std::tuple<int, int, int>& at) {
        const auto it = store.voxels.find(at);
        return it == store.voxels.end() ? -1 : it->second;
    };
    for (const auto& at : dug)
        EXPECT_EQ(materialAt(saved, at), 0) << "a dug voxel is lost";
    for (const auto& at : built)
        EXPECT_GT(materialAt(saved, at), 0) << "a built voxel is lost";
    EXPECT_EQ(saved.count(L"Axe"), beforeCraft.count(L"Axe") + 1);
    EXPECT_EQ(saved.count(L"Stick"), beforeCraft.count(L"Stick") - 1);
    EXPECT_EQ(saved.count(L"Workbench"), beforeCraft.count(L"Workbench"));
    ClientDataStore players;
    players.setFolder(world.wstring());
    ClientDataStore::ClientSaveData player;
    player.playerName = L"Player";
    ASSERT_TRUE(players.loadPlayer(player));
    EXPECT_GT(horizontalDistance({player.position.x, player.position.y, player.position.z}, entered), 0.5)
        << "the player stands where it walked to";

    // Again: the world from the load dialog.
    Client again(run, data);
    const KeptLog keptAgain{again, "journey_2.log"};
    Player p(display, again);
    Shot shot;
    ASSERT_TRUE(reachTitle(again, p, shot));
    ASSERT_TRUE(openTab(
        p, 1,
        [&](const Shot& s) {
            return s.brightPixels(firstBigButton(p), 480) > 20 && s.difference(firstListRow(p), emptyListRow(p)) > 6.0;
        },
        shot))
        << "the load dialog listing the world";
    p.keep("journey_13_load.png");
    Point back;
    ASSERT_TRUE(enterWorld(again, p, back));
    EXPECT_GT(horizontalDistance(back, entered), 0.5) << "the player stands where it walked to";
    ASSERT_TRUE(p.waitForShot([](const Shot& s) { return s.stats({0, 0, s.width, s.height}).spread > 10.0; }, 60.0,
                              shot));
    p.keep("journey_14_loaded.png");
    requestClose(display, p.window);
    EXPECT_EQ(again.waitExit(180.0), 0) << again.log;

    // The loaded world was saved again with all of it.
    const Store reloaded = readStore(world, assets, entered);
    EXPECT_EQ(reloaded.voxels, saved.voxels);
    EXPECT_EQ(reloaded.objects, saved.objects);
}
