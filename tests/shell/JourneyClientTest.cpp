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
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <iostream>
#include <sstream>
#include <tuple>
// After gtest and the engine's headers: Xlib's macros would rename their names.
#include "ClientDriver.h"

using namespace driver;
using namespace driver::screens;

namespace {

constexpr const char* kWorldName = "Journey";
constexpr const char* kWorldSeed = "20261216";

double horizontalDistance(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The camera of the last debug line logged after `from` (the player's eyes
// in first person).
bool cameraAfter(const std::string& log, size_t from, Point& out) {
    const std::string key = "Camera: (";
    const size_t at = log.rfind(key);
    if (at == std::string::npos || at < from)
        return false;
    return std::sscanf(log.c_str() + at + key.size(), "%lfx, %lfy, %lfz", &out.x, &out.y, &out.z) == 3;
}

// What the last debug line logged after `from` aims at: false without a
// hit (a line without one gives its point as the origin).
bool aimAfter(const std::string& log, size_t from, Point& hit) {
    const std::string key = "HitLoc: (";
    const size_t at = log.rfind(key);
    if (at == std::string::npos || at < from ||
        std::sscanf(log.c_str() + at + key.size(), "%lfx, %lfy, %lfz", &hit.x, &hit.y, &hit.z) != 3)
        return false;
    return hit.x != 0.0 || hit.y != 0.0 || hit.z != 0.0;
}
bool aimsAfter(const std::string& log, size_t from) {
    Point hit;
    return aimAfter(log, from, hit);
}

// One whole dump of the debug lines: the eyes with their pitch and yaw, and
// what the view aims at (an object by its name, none for the ground).
struct View {
    Point camera, hit;
    double pitch = 0.0, yaw = 0.0;
    bool aims = false;
    std::string object;
};

// The last dump logged after `from` whose lines are all in: the one before
// the last "Camera:" line (the lines after that may still be on their way).
bool viewAfter(const std::string& log, size_t from, View& out) {
    const std::string key = "Camera: (";
    const size_t last = log.rfind(key);
    if (last == std::string::npos || last <= from)
        return false;
    const size_t at = log.rfind(key, last - 1);
    if (at == std::string::npos || at < from)
        return false;
    const std::string dump = log.substr(at, last - at);
    View v;
    if (std::sscanf(dump.c_str() + key.size(), "%lfx, %lfy, %lfz, %lf Phi, %lf Theta", &v.camera.x, &v.camera.y,
                    &v.camera.z, &v.pitch, &v.yaw) != 5)
        return false;
    v.aims = aimAfter(dump, 0, v.hit);
    const std::string objectKey = "HitObj: ";
    if (const size_t o = dump.find(objectKey); o != std::string::npos) {
        const size_t begin = o + objectKey.size();
        v.object = dump.substr(begin, dump.find("  HitObjLoc", begin) - begin);
    }
    out = v;
    return true;
}

// How many dumps of the debug lines began after `from`.
int dumpsAfter(const std::string& log, size_t from) {
    int count = 0;
    for (size_t at = log.find("Camera: (", from); at != std::string::npos; at = log.find("Camera: (", at + 1))
        ++count;
    return count;
}

double wrapAngle(double a) {
    return std::remainder(a, 2.0 * M_PI);
}

// A player's own key for the debug lines in the log, which the shipped
// bindings leave without one: how far a walk went is read from them.
constexpr const char* kDebugLogKey = "j";
void bindDebugLogKey(const fs::path& run) {
    const fs::path file = run / "Assets" / "Config" / "keybinds.txt";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string block = "\tPlaying\n\t{\n";
    const size_t at = text.find(block);
    if (at == std::string::npos)
        return;
    text.insert(at + block.size(), "\t\tJ = \"Toggle Console Debug Text\"\n");
    std::ofstream(file) << text;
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

// One run of the client with its window, as the player sees it.
struct ClientRun {
    ClientRun(Display* display, const fs::path& run, const fs::path& data, const std::string& logName)
        : client(run, data), kept{client, logName}, p(display, client) {}
    Client client;
    const KeptLog kept;
    Player p;
    Shot shot;

    bool waitForShot(const std::function<bool(const Shot&)>& property, double seconds = kAnswerSeconds) {
        return p.waitForShot(property, seconds, shot);
    }
    // Presses the key until a log line after the press holds (at most
    // three presses, each answered within the bound).
    // Until the view aims at the ground or an object within reach: the
    // ground's collision comes some frames after its picture on a slow
    // machine, and a click before it removes or places nothing.
    bool waitForAim(double seconds) {
        const size_t from = client.log.size();
        if (!debugLines(true))
            return false;
        const bool aims = client.waitUntil([&] { return aimsAfter(client.log, from); }, seconds);
        return debugLines(false) && aims;
    }
    // Until a whole dump of the debug lines holds (given it and how many
    // dumps came so far); the last dump read is in `seen`.
    bool waitForView(const std::function<bool(const View&, int dumps)>& holds, double seconds, View& seen) {
        const size_t from = client.log.size();
        if (!debugLines(true))
            return false;
        const bool held = client.waitUntil(
            [&] { return viewAfter(client.log, from, seen) && holds(seen, dumpsAfter(client.log, from)); }, seconds);
        return debugLines(false) && held;
    }
    // The debug lines into the log or out of it, until the log says so.
    // Tapped, not held: a held key would repeat and toggle it back.
    bool debugLines(bool on) {
        const char* line = on ? "--- Debug Console Text: ON ---" : "--- Debug Console Text: OFF ---";
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t since = client.log.size();
            if (!p.input(tap(kDebugLogKey)))
                return false;
            if (client.waitFor(line, kAnswerSeconds, since))
                return true;
        }
        return false;
    }
    bool pressUntil(const std::string& key, const std::function<bool(size_t from)>& answered) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t from = client.log.size();
            if (!p.input(press(key)))
                return false;
            if (client.waitUntil([&] { return answered(from); }, kAnswerSeconds))
                return true;
        }
        return false;
    }
};

bool drawsTheWorld(const Shot& s) {
    return s.stats({0, 0, s.width, s.height}).spread > 10.0;
}

// The steps of the journey, each one the player's; what lasts is kept in
// the fixture for the checks after the client has quit.
class Journey : public DisplayTest {
protected:
    Journey() : run(makeRunFolder(folder)), data(folder.path / "data"), assets(run / "Assets") {
        bindDebugLogKey(run);
    }

    // The title screen with its tabs' names, then New World: the dialog with
    // "Start Game", a typed name and a seed of our own (the same world in
    // every run; the spawn still varies within it, so the steps below cope
    // with hills and slopes).
    void nameANewWorld(ClientRun& r) {
        Player& p = r.p;
        ASSERT_TRUE(reachTitle(r.client, p, r.shot));
        p.keep("journey_01_title.png");
        expectTitleScreen(p, r.shot);
        const Shot title = r.shot;

        const Shot::Rect dialog = p.rect(kDialogX + 40, kDialogY + 40, 1440, 600);
        ASSERT_TRUE(openTab(
            p, 0,
            [&](const Shot& s) {
                return Player::differenceBetween(title, s, dialog) > 12.0 &&
                       s.brightPixels(firstBigButton(p), 480) > 20;
            },
            r.shot))
            << "the new-world dialog did not open";
        p.keep("journey_02_new_world.png");
        ASSERT_TRUE(focusNameBox(p)) << "the name box did not take the focus";
        ASSERT_TRUE(p.type(kWorldName));
        EXPECT_TRUE(r.client.waitUntil([&] { return p.shot().stats(nameBox(p)).spread > 9.5; }, kAnswerSeconds))
            << "the typed name does not show";
        p.keep("journey_03_named.png");
        const double seedY = kNameBoxY + 47;
        const Shot::Rect seedBox = p.rect(kNameBoxX - 100, seedY - 16, 200, 32);
        ASSERT_TRUE(p.click(kNameBoxX, seedY));
        ASSERT_TRUE(p.type(kWorldSeed));
        EXPECT_TRUE(r.client.waitUntil([&] { return p.shot().stats(seedBox).spread > 9.5; }, kAnswerSeconds))
            << "the typed seed does not show";
    }

    // Start Game: the world behind the hot bar (creative mode), and forward
    // until the player stands a good step from where it entered (a slow
    // frame moves the body by at most two physics steps).
    void startAndWalk(ClientRun& r) {
        ASSERT_TRUE(enterWorld(r.client, r.p, entered));
        EXPECT_TRUE(fs::is_directory(world)) << "the world's folder is named as typed";
        ASSERT_TRUE(r.waitForShot(drawsTheWorld));
        r.p.keep("journey_04_playing.png");
        const size_t from = r.client.log.size();
        ASSERT_TRUE(r.p.input(tap(kDebugLogKey) + " keydown w"));
        Point at;
        const bool walked = r.client.waitUntil(
            [&] { return cameraAfter(r.client.log, from, at) && horizontalDistance(at, entered) > 1.0; },
            kStartSeconds);
        ASSERT_TRUE(r.p.input("keyup w sleep 1 " + tap(kDebugLogKey)));
        ASSERT_TRUE(walked) << "the player did not walk\n" << r.client.log.substr(from);
        r.p.keep("journey_05_walked.png");
    }

    // Saves with the key and reads the store back once it is written
    // ("Saving world to ... Success!": the world's file is in place).
    Store saveAndRead(ClientRun& r) {
        auto written = [&](size_t from) {
            const size_t at = r.client.log.find("Saving world to ", from);
            return at != std::string::npos && r.client.log.find("Success!", at) != std::string::npos;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t from = r.client.log.size();
            if (!r.p.input("keydown ctrl keydown s sleep 1.5 keyup s keyup ctrl sleep 1"))
                break;
            if (r.client.waitUntil([&] { return written(from); }, kAnswerSeconds))
                return readStore(world, assets, entered);
        }
        return {};
    }

    // Opens or closes the creative inventory until its window changes from
    // the shot before (over the window, whose keys close it).
    bool toggleInventory(ClientRun& r, bool overWindow) {
        const Shot::Rect window = r.p.rect(591, 115, 738, 690);
        const Shot before = r.p.shot();
        const std::string over = "mousemove --window " + std::to_string(r.p.window) + " " +
                                 std::to_string(r.p.px(960)) + " " + std::to_string(r.p.py(700)) + " sleep 1 ";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!r.p.input((overWindow ? over : std::string()) + press("i")))
                return false;
            if (r.p.waitForChange(window, before, kAnswerSeconds, 20.0))
                return true;
        }
        return false;
    }

    // Grid slot (column, row) of each item, in the order of the object
    // definitions, and the hot bar slot it goes to.
    struct Pick {
        const wchar_t* name;
        int column, row, hotSlot;
    };
    static constexpr Pick kPicks[] = {
        {L"Workbench", 5, 4, 1}, {L"Stick", 6, 2, 2}, {L"Flint Shard", 1, 3, 3}, {L"Plant Fiber", 0, 3, 4}};

    // From the creative inventory a block to build with, a bench and what an
    // axe is made of into the hot bar. Not every item has its picture yet:
    // what went where shows when each is put down.
    void fillTheHotBar(ClientRun& r) {
        Player& p = r.p;
        ASSERT_TRUE(toggleInventory(r, false)) << "the inventory did not open";
        p.keep("journey_06_inventory.png");
        const Shot empty = p.shot();
        ASSERT_TRUE(p.click(678, 192));
        ASSERT_TRUE(p.click(600, 1017));
        for (const Pick& pick : kPicks) {
            ASSERT_TRUE(p.click(678 + 89 * pick.column, 192 + 89 * pick.row));
            ASSERT_TRUE(p.click(600 + 90 * pick.hotSlot, 1017));
        }
        EXPECT_TRUE(p.waitForChange(p.rect(690 - 39, 978, 78, 78), empty, kAnswerSeconds, 6.0))
            << "no bench in the hot bar";
        p.keep("journey_07_hot_bar.png");
        ASSERT_TRUE(toggleInventory(r, true)) << "the inventory did not close";
    }

    // Down at the ground a step or two ahead (a pitch of 0.8), dig; turned
    // aside as far, build with the block (looking further down each time the
    // ground there is out of reach, as on a slope).
    void digAndBuild(ClientRun& r) {
        Player& p = r.p;
        const size_t editsFrom = r.client.log.size();
        ASSERT_TRUE(p.input("mousemove_relative -- 0 200 sleep 0.5 mousemove_relative -- 0 200 sleep 3"));
        // The first wait is long: the ground's collision may still be on its way.
        ASSERT_TRUE(r.waitForAim(kStartSeconds)) << "the view does not aim at the ground\n"
                                                 << r.client.log.substr(editsFrom);
        Store afterDig;
        for (int attempt = 0; attempt < 3 && dug.empty(); ++attempt) {
            ASSERT_TRUE(p.input("mousedown 1 sleep 1.5 mouseup 1 sleep 1"));
            afterDig = saveAndRead(r);
            dug = afterDig.withMaterial(true);
        }
        p.keep("journey_08_dug.png");
        ASSERT_FALSE(dug.empty()) << "no dug voxel in the store\n" << r.client.log.substr(editsFrom);
        ASSERT_TRUE(p.input("mousemove_relative -- 400 0 sleep 3"));
        for (int attempt = 0; attempt < 4 && built.empty(); ++attempt) {
            if (attempt > 0) {
                ASSERT_TRUE(p.input("mousemove_relative -- 0 100 sleep 3"));
            }
            if (!r.waitForAim(kAnswerSeconds))
                continue;
            ASSERT_TRUE(p.input("mousedown 3 sleep 1.5 mouseup 3 sleep 1"));
            built = saveAndRead(r).filledSince(afterDig);
        }
        p.keep("journey_09_built.png");
        ASSERT_FALSE(built.empty()) << "no built voxel in the store\n" << r.client.log.substr(editsFrom);
        for (const auto& at : built)
            EXPECT_EQ(std::count(dug.begin(), dug.end(), at), 0) << "built where it was dug";
    }

    // Turns the wheel until the hot bar says the pick is chosen: a busy
    // machine may lose a turn of the wheel, so each turn is read back.
    bool wheelTo(ClientRun& r, size_t index) {
        const std::string key = "Selected: ";
        for (int turn = 0; turn < 8; ++turn) {
            const size_t from = r.client.log.size();
            const std::string chosen = lastSelected(r.client.log);
            const auto at = std::find_if(std::begin(kPicks), std::end(kPicks), [&](const Pick& p) {
                return std::string(p.name, p.name + std::wcslen(p.name)) == chosen;
            });
            const size_t now = at == std::end(kPicks) ? size_t(-1) : size_t(at - std::begin(kPicks));
            if (now == index)
                return true;
            // The block is in the slot before the first pick, the empty
            // slots after the last.
            const bool forward = chosen != "nothing" && (now == size_t(-1) || now < index);
            if (!r.p.input(forward ? "click 4 sleep 1" : "click 5 sleep 1"))
                return false;
            r.client.waitUntil([&] { return r.client.log.find(key, from) != std::string::npos; }, kAnswerSeconds);
        }
        return false;
    }
    static std::string lastSelected(const std::string& log) {
        const std::string key = "Selected: ";
        const size_t at = log.rfind(key);
        if (at == std::string::npos)
            return {};
        const size_t end = log.find('\n', at);
        return log.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }

    // Crafting finds the picks near the player only, and they go down where
    // the view aims: on ground falling away from the player that may lie far
    // down the slope, so the view turns further down until the aim is close.
    void aimClose(ClientRun& r) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const size_t from = r.client.log.size();
            Point camera, hit;
            if (r.waitForAim(kAnswerSeconds) && cameraAfter(r.client.log, from, camera) &&
                aimAfter(r.client.log, from, hit) &&
                std::hypot(horizontalDistance(camera, hit), camera.y - hit.y) < 5.0)
                return;
            ASSERT_TRUE(r.p.input("mousemove_relative -- 0 100 sleep 3"));
        }
    }

    // Turns the view onto the bench as a player would: from where the eyes
    // are to the bench, by the yaw and pitch still missing. A pixel turns the
    // view by what the last move turned it (0.002 to begin with: a fifth of
    // a pixel times the default sensitivity).
    static constexpr double kNearBench = 1.25;
    bool faceTheBench(ClientRun& r, View& view) {
        double perPixel = 0.002;
        View before;
        double movedX = 0.0, movedY = 0.0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            // A few dumps' time for the aim to meet the bench: its body
            // may join the world some frames after it is put down.
            if (!r.waitForView([](const View& v, int dumps) { return v.object == kBench || dumps > 5; },
                               kAnswerSeconds, view))
                return false;
            if (view.object == kBench)
                return true;
            // Ground just in front of the bench took the aim: what goes down
            // there lies at the bench, and turning on only costs dumps.
            if (view.aims && view.object.empty() &&
                std::hypot(horizontalDistance(view.hit, bench), view.hit.y - bench.y) < kNearBench)
                return true;
            if (std::hypot(movedX, movedY) > 20.0) {
                const double turned = std::hypot(wrapAngle(view.yaw - before.yaw), view.pitch - before.pitch);
                if (turned > 0.0)
                    perPixel = turned / std::hypot(movedX, movedY);
            }
            // At the bench's middle, a little above its foot.
            const double dx = bench.x - view.camera.x, dy = bench.y + 0.5 - view.camera.y,
                         dz = bench.z - view.camera.z;
            const double yaw = std::atan2(dx, -dz), pitch = std::atan2(-dy, std::hypot(dx, dz));
            movedX = std::round(wrapAngle(yaw - view.yaw) / perPixel);
            movedY = std::round((pitch - view.pitch) / perPixel);
            before = view;
            if (!r.p.input("mousemove_relative -- " + std::to_string(int(movedX)) + " " + std::to_string(int(movedY)) +
                           " sleep 2"))
                return false;
        }
        return false;
    }
    static std::string describe(const View& v) {
        std::ostringstream out;
        out << "camera (" << v.camera.x << ", " << v.camera.y << ", " << v.camera.z << ") pitch " << v.pitch << " yaw "
            << v.yaw << ", aiming at " << (v.aims ? v.object.empty() ? "the ground" : v.object : "nothing");
        if (v.aims)
            out << " (" << v.hit.x << ", " << v.hit.y << ", " << v.hit.z << ")";
        return out.str();
    }

    // The wheel goes from the block to each pick in turn (the hot bar shows
    // each step before the pick is put down: a busy machine may lose a wheel
    // turn). The bench goes down where the view aims close by, and what the
    // axe is made of onto the bench, where it crafts: the view turns back
    // onto the bench before each, wherever the aim has gone meanwhile (a
    // bench put down against the player pushes it away; on a slope the aim
    // past the bench lies far down).
    void layOutThePicks(ClientRun& r) {
        for (size_t index = 0; index < std::size(kPicks); ++index) {
            const Pick& pick = kPicks[index];
            const std::string name(pick.name, pick.name + std::wcslen(pick.name));
            ASSERT_TRUE(wheelTo(r, index)) << "the wheel did not reach " << name;
            if (index > 0) {
                // Best effort: ground in front of the bench may take the aim
                // that meets it nearly (the pick then lies beside it, within
                // the hand's reach); the craft says where things lay if not.
                View view;
                faceTheBench(r, view);
            }
            const std::string placed = "Placed " + name + " at (";
            const size_t from = r.client.log.size();
            // Held until the game says it is placed: the button repeats
            // the placement every quarter second while it is down, and
            // each bench after the first went onto the one before, nearer
            // and nearer the eyes (a fixed hold gave four on a fast frame
            // rate, the last one against the player).
            bool done = false;
            for (int attempt = 0; attempt < 3 && !done; ++attempt) {
                ASSERT_TRUE(r.p.input("mousedown 1"));
                done = r.client.waitUntil([&] { return r.client.log.find(placed, from) != std::string::npos; },
                                          kAnswerSeconds);
                ASSERT_TRUE(r.p.input("mouseup 1 sleep 1"));
            }
            ASSERT_TRUE(done) << placed << "\n" << r.client.log.substr(from);
            // The first one, where the view aimed.
            Point at;
            ASSERT_TRUE(pointAfter(r.client.log.substr(0, r.client.log.find('\n', r.client.log.find(placed, from))),
                                   placed, from, at));
            if (index == 0)
                bench = at;
            laidOut.push_back(at);
        }
        beforeCraft = saveAndRead(r);
        EXPECT_GE(beforeCraft.count(L"Workbench"), 1);
        EXPECT_GE(beforeCraft.count(L"Stick"), 1);
        r.p.keep("journey_10_laid_out.png");
    }

    // Survival: the hand slot in place of the hot bar; at the bench, the axe.
    void craftAnAxeInSurvival(ClientRun& r) {
        const Shot::Rect handSlot = r.p.rect(1140, 977, 140, 128);
        const Shot creative = r.p.shot();
        ASSERT_TRUE(command(r.p, "/gamemode 1", "Game Mode set to 1"));
        EXPECT_TRUE(r.p.waitForChange(hotBar(r.p), creative, kAnswerSeconds)) << "the survival HUD did not show";
        r.p.keep("journey_11_survival.png");
        EXPECT_GT(standsOut(r.p.shot(), handSlot), 4.0) << "the hand slot does not stand out";

        // At the bench, facing it; where the player stands against the picks
        // for the message if nothing is found to craft.
        View view;
        if (!faceTheBench(r, view))
            std::cerr << "the view did not meet the bench at (" << bench.x << ", " << bench.y << ", " << bench.z
                      << "): " << describe(view) << "\n";
        std::ostringstream whereabouts;
        whereabouts << describe(view);
        for (const Point& at : laidOut)
            whereabouts << "; a pick at (" << at.x << ", " << at.y << ", " << at.z << ")";

        const size_t craftFrom = r.client.log.size();
        ASSERT_TRUE(r.pressUntil("e", [&](size_t from) {
            return r.client.log.find("Crafting ", from) != std::string::npos ||
                   r.client.log.find("Nothing to craft!", from) != std::string::npos;
        })) << r.client.log.substr(craftFrom);
        ASSERT_NE(r.client.log.find("Crafting Axe...", craftFrom), std::string::npos)
            << whereabouts.str() << "\n" << r.client.log.substr(craftFrom);
        ASSERT_TRUE(r.client.waitFor("Crafted Axe.", kAnswerSeconds, craftFrom)) << r.client.log.substr(craftFrom);
        r.p.keep("journey_12_crafted.png");
    }

    // Where the camera is now, from one debug line.
    bool cameraNow(ClientRun& r, Point& camera) {
        const size_t from = r.client.log.size();
        if (!r.p.input(tap(kDebugLogKey)))
            return false;
        const bool seen = r.client.waitUntil([&] { return cameraAfter(r.client.log, from, camera); }, kAnswerSeconds);
        return r.p.input(tap(kDebugLogKey)) && seen;
    }

    // Back in creative mode, save and quit, and where the player stood.
    void saveAndQuit(ClientRun& r) {
        const Shot survival = r.p.shot();
        ASSERT_TRUE(command(r.p, "/gamemode 0", "Game Mode set to 0"));
        EXPECT_TRUE(r.p.waitForChange(hotBar(r.p), survival, kAnswerSeconds)) << "the creative HUD did not show";
        ASSERT_TRUE(cameraNow(r, stood)) << "no debug line with the camera";
        const Store crafted = saveAndRead(r);
        EXPECT_EQ(crafted.count(L"Axe"), beforeCraft.count(L"Axe") + 1);
        ASSERT_TRUE(command(r.p, "/quit"));
        EXPECT_EQ(r.client.waitExit(kStartSeconds), 0) << r.client.log;
    }

    // What lasts: the edits, the bench and the axe, and not what the axe
    // was made of; the player where it walked to.
    void checkWhatLasts() {
        saved = readStore(world, assets, entered);
        ASSERT_TRUE(saved.loaded);
        auto materialAt = [&](const std::tuple<int, int, int>& at) {
            const auto it = saved.voxels.find(at);
            return it == saved.voxels.end() ? -1 : it->second;
        };
        for (const auto& at : dug)
            EXPECT_EQ(materialAt(at), 0) << "a dug voxel is lost";
        for (const auto& at : built)
            EXPECT_GT(materialAt(at), 0) << "a built voxel is lost";
        EXPECT_EQ(saved.count(L"Axe"), beforeCraft.count(L"Axe") + 1);
        EXPECT_EQ(saved.count(L"Stick"), beforeCraft.count(L"Stick") - 1);
        EXPECT_EQ(saved.count(L"Workbench"), beforeCraft.count(L"Workbench"));
        ClientDataStore players;
        players.setFolder(world.wstring());
        ClientDataStore::ClientSaveData player;
        player.playerName = L"Player";
        ASSERT_TRUE(players.loadPlayer(player));
        EXPECT_LT(horizontalDistance({player.position.x, player.position.y, player.position.z}, stood), kStoodWithin)
            << "the player stands where it walked to";
    }

    // Again: the world from the load dialog, saved again with all of it.
    void loadTheWorldAgain(ClientRun& r) {
        Player& p = r.p;
        ASSERT_TRUE(reachTitle(r.client, p, r.shot));
        ASSERT_TRUE(openTab(
            p, 1,
            [&](const Shot& s) {
                return s.brightPixels(firstBigButton(p), 480) > 20 &&
                       s.difference(firstListRow(p), emptyListRow(p)) > 6.0;
            },
            r.shot))
            << "the load dialog listing the world";
        p.keep("journey_13_load.png");
        Point back;
        ASSERT_TRUE(enterWorld(r.client, p, back));
        EXPECT_LT(horizontalDistance(back, stood), kStoodWithin) << "the player stands where it walked to";
        ASSERT_TRUE(r.waitForShot(drawsTheWorld));
        p.keep("journey_14_loaded.png");
        requestClose(display, p.window);
        EXPECT_EQ(r.client.waitExit(kStartSeconds), 0) << r.client.log;
        const Store reloaded = readStore(world, assets, entered);
        EXPECT_EQ(reloaded.voxels, saved.voxels);
        EXPECT_EQ(reloaded.objects, saved.objects);
    }

    TempFolder folder;
    const fs::path run, data, assets;
    const fs::path world = data / "Halvane" / "Vorrick" / "Saves" / kWorldName;
    // Where the player entered and where it stood when it quit: a block
    // built beside it may have pushed it back towards the first.
    Point entered, stood;
    static constexpr double kStoodWithin = 0.25;
    std::vector<std::tuple<int, int, int>> dug, built;
    std::vector<Point> laidOut;
    Point bench;
    static constexpr const char* kBench = "Workbench";
    Store beforeCraft, saved;
};

}  // namespace

TEST_F(Journey, ANewWorldIsPlayedBuiltInCraftedInSavedAndLoadedAgain) {
    {
        ClientRun first(display, run, data, "journey_1.log");
        ASSERT_NO_FATAL_FAILURE(nameANewWorld(first));
        ASSERT_NO_FATAL_FAILURE(startAndWalk(first));
        ASSERT_NO_FATAL_FAILURE(fillTheHotBar(first));
        ASSERT_NO_FATAL_FAILURE(digAndBuild(first));
        ASSERT_NO_FATAL_FAILURE(aimClose(first));
        ASSERT_NO_FATAL_FAILURE(layOutThePicks(first));
        ASSERT_NO_FATAL_FAILURE(craftAnAxeInSurvival(first));
        ASSERT_NO_FATAL_FAILURE(saveAndQuit(first));
    }
    ASSERT_NO_FATAL_FAILURE(checkWhatLasts());
    ClientRun again(display, run, data, "journey_2.log");
    loadTheWorldAgain(again);
}
