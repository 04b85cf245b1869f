// What the player is told and sees in the real client, driven with the mouse
// and keys: a hosted world whose port a real Keepwatch holds (the notice, no
// folder left), a kick by that Keepwatch's operator from its lobby (the
// notice, the title again), a damaged data file told over the title once,
// and in a snowy world of known seed a chat line that reads on the white
// ground, the tool kept through the creative grid and G, the block under the
// cursor taken with G and a dig into the snow. Each screen is kept as an
// artefact.
#include "network/common/CellKey.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include <utility>
#include <boost/asio.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>
#include "keepwatch/KeepwatchWindow.h"
// After gtest and the engine's headers: Xlib's macros would rename their names.
#include "ClientDriver.h"

using namespace driver;
using namespace driver::screens;

namespace {

using keepwatch_window::layServerFolder;
using keepwatch_window::playerPaneShows;
using keepwatch_window::TmuxSession;

// A world of the journey's seed whose player stands on a snowy column of
// the shipped generator (tests/generation/golden: its surface is snow).
constexpr int32_t kSnowSeed = 20261216;
constexpr double kSnowX = 48423.0, kSnowZ = 51561.75, kSnowGround = 10041.7;

void makeSnowWorld(const fs::path& folder, const fs::path& assets) {
    fs::create_directories(folder);
    {
        WorldManager world([&](const std::wstring& relative) { return (assets / relative).wstring(); });
        world.addMap(folder.wstring(), true);
        Pallidor::Common::WorldDataPackage setup;
        setup.seed = kSnowSeed;
        setup.generatorName = L"Creative";
        setup.generatorVersion = 1;
        world.applyWorldSetup(setup);
        world.setTimeOfDay(1200.0f);
        ASSERT_TRUE(world.save());
    }
    ClientDataStore players;
    players.setFolder(folder.wstring());
    ClientDataStore::ClientSaveData player;
    player.playerName = L"Wren";
    player.position = {kSnowX, kSnowGround + 3.0, kSnowZ};
    ASSERT_TRUE(players.savePlayer(player));
}

// The voxels the store holds as dug (empty) near a point.
std::vector<std::tuple<int, int, int>> dugVoxels(const fs::path& folder, const fs::path& assets, const Point& near) {
    std::vector<std::tuple<int, int, int>> dug;
    WorldManager world([&](const std::wstring& relative) { return (assets / relative).wstring(); });
    world.addMap(folder.wstring(), true);
    if (!world.load())
        return dug;
    const int cx = int(std::floor(near.x / 32)), cy = int(std::floor(near.y / 32)), cz = int(std::floor(near.z / 32));
    for (int x = cx - 1; x <= cx + 1; ++x)
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int z = cz - 1; z <= cz + 1; ++z) {
                Pallidor::Common::BlockChangeSet blocks;
                Pallidor::Common::AddedObjectSet objects;
                if (!world.getCellChanges(makeCellKey(x, y, z), blocks, objects))
                    continue;
                for (const auto& b : blocks)
                    if (b.material == 0)
                        dug.emplace_back(x * 32 + b.x, y * 32 + b.y, z * 32 + b.z);
            }
    return dug;
}

// The relative luminance of a 0xRRGGBB pixel (sRGB), 0 to 1.
double luminance(uint32_t p) {
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((p >> 16) & 255) + 0.7152 * linear((p >> 8) & 255) + 0.0722 * linear(p & 255);
}

// A line drawn over the scene in a region, against the same region before
// it came: the pixels it made dark (its outline, which carries it on a light
// ground), the light ones beside them (its letters, or the ground at the
// outline's edge), the ground it stands on (before) and the light pixels of
// the region now (low while a dark backing covers it). The ring's and the
// letters' colours are their medians: the colours drawn, not the edges
// smoothed into the ground.
struct TextOnScene {
    long ring = 0, light = 0;
    double dark = 0, bright = 0;  // median luminances
    double ground = 0, now = 0;   // mean luminances
    double contrast() const { return ring == 0 || light == 0 ? 0.0 : (bright + 0.05) / (dark + 0.05); }
};

TextOnScene measureText(const Shot& before, const Shot& s, Shot::Rect r) {
    constexpr double kDark = 0.2, kLight = 0.6;
    TextOnScene t;
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(s.width, r.x + r.w), y1 = std::min(s.height, r.y + r.h);
    if (x1 <= x0 || y1 <= y0 || before.width != s.width || before.height != s.height)
        return t;
    const int w = x1 - x0;
    auto at = [&](int x, int y) { return size_t(y - y0) * size_t(w) + size_t(x - x0); };
    std::vector<double> lum(size_t(w) * size_t(y1 - y0));
    std::vector<char> outline(lum.size(), 0);
    std::vector<double> rings, lights;
    long groundPixels = 0, lightNow = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double was = luminance(before.at(x, y)), l = luminance(s.at(x, y));
            lum[at(x, y)] = l;
            t.ground += was;
            ++groundPixels;
            if (l >= kDark) {
                t.now += l;
                ++lightNow;
            } else if (was >= kLight) {
                outline[at(x, y)] = 1;
                rings.push_back(l);
            }
        }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (lum[at(x, y)] < kLight)
                continue;
            bool beside = false;
            for (int dy = -1; dy <= 1 && !beside; ++dy)
                for (int dx = -1; dx <= 1 && !beside; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    beside = nx >= x0 && ny >= y0 && nx < x1 && ny < y1 && outline[at(nx, ny)];
                }
            if (beside)
                lights.push_back(lum[at(x, y)]);
        }
    t.ground /= double(std::max(1L, groundPixels));
    t.now /= double(std::max(1L, lightNow));
    auto median = [](std::vector<double>& v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    t.ring = long(rings.size());
    t.light = long(lights.size());
    t.dark = median(rings);
    t.bright = median(lights);
    return t;
}

class NoticeClient : public DisplayTest {
protected:
    NoticeClient() : run(makeRunFolder(folder)), data(folder.path / "data"), assets(run / "Assets") {}

    // The notice's backing in the menu (across the screen's middle, low
    // down) and its OK button.
    Shot::Rect menuNotice(const Player& p) const { return p.rect(430, 934, 880, 40); }
    // In the world it stands near the top.
    Shot::Rect playingNotice(const Player& p) const { return p.rect(430, 136, 880, 40); }
    static constexpr double kMenuOkX = 1415, kMenuOkY = 960;
    // Shown: dark behind, bright letters on it.
    static bool showsNotice(const Shot& s, Shot::Rect r) {
        long dark = 0, all = 0;
        for (int y = std::max(0, r.y); y < std::min(s.height, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(s.width, r.x + r.w); ++x, ++all) {
                const uint32_t c = s.at(x, y);
                dark += int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255) < 200;
            }
        return all > 0 && dark * 2 > all && s.brightPixels(r, 600) > 15;
    }

    TempFolder folder;
    const fs::path run, data, assets;
    const fs::path saves = data / "Halvane" / "Vorrick" / "Saves";
};

}  // namespace

TEST_F(NoticeClient, TheTakenPortAndTheKickAreToldAndSnowIsPickedAndDug) {
    if (std::system("tmux -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    // Keepwatch in a terminal of its own on a server folder beside the run.
    const fs::path serverFolder = folder.path / "server";
    const int port = layServerFolder(serverFolder);
    ASSERT_NE(port, 0);
    // The client's game port is the server's: hosting there cannot listen,
    // and joining there reaches the server.
    writeSettings(run,
                  {{"tcpPort", std::to_string(port)}, {"lastIPAddress", "\"127.0.0.1\""}, {"playerName", "\"Wren\""}});
    ASSERT_NO_FATAL_FAILURE(makeSnowWorld(saves / "Snowfield", assets));
    // The key bindings with a line after their end: still read, and the
    // player told of the file and its line once, though every state reads it.
    const fs::path keybinds = assets / "Config" / "keybinds.txt";
    std::string bindings;
    {
        std::ifstream in(keybinds, std::ios::binary);
        bindings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bindings.empty());
    if (bindings.back() != '\n')
        bindings += '\n';
    const int strayLine = int(std::count(bindings.begin(), bindings.end(), '\n')) + 1;
    std::ofstream(keybinds, std::ios::binary | std::ios::trunc) << bindings << "Wayward line\n";
    TmuxSession server(serverFolder, KEEPWATCH_PROGRAM);
    ASSERT_TRUE(server.ok);

    Client client(run, data);
    const KeptLog kept{client, "notice.log"};
    Player p(display, client);
    Shot shot;
    ASSERT_TRUE(reachTitle(client, p, shot));
    auto waitForShot = [&](const std::function<bool(const Shot&)>& property) {
        return p.waitForShot(property, kAnswerSeconds, shot);
    };
    // OK is clicked until the notice is gone from the screen.
    auto dismissNotice = [&] {
        return p.clickUntil(
            kMenuOkX, kMenuOkY,
            [&] {
                shot = p.shot();
                return shot.width > 0 && !showsNotice(shot, menuNotice(p));
            },
            kAnswerSeconds);
    };

    // Over the title from the start: the damaged key bindings.
    EXPECT_TRUE(waitForShot([&](const Shot& s) { return showsTabNames(p, s) && showsNotice(s, menuNotice(p)); }))
        << "no notice of the damaged data file";
    EXPECT_NE(client.log.find("keybinds.txt, line " + std::to_string(strayLine) + ":"), std::string::npos)
        << client.log;
    p.keep("notice_0_data_file.png");
    ASSERT_TRUE(dismissNotice()) << "OK did not dismiss the notice";
    const Shot title = shot;

    // Meanwhile the server came up: F2 starts it on the port.
    ASSERT_TRUE(client.waitUntil([&] { return server.shows("Vorrick Dedicated Server"); }, kStartSeconds))
        << server.screen();
    server.keys("F2");
    ASSERT_TRUE(client.waitUntil([&] { return server.shows("*** THE SERVER IS RUNNING ***"); }, kStartSeconds))
        << server.screen();

    // A new world hosted for others on the taken port: the notice says why
    // it did not start, the title is back and no folder was left.
    ASSERT_TRUE(openTab(
        p, 0, [&](const Shot& s) { return s.brightPixels(firstBigButton(p), 480) > 20; }, shot))
        << "the new-world dialog";
    ASSERT_TRUE(focusNameBox(p)) << "the name box did not take the focus";
    ASSERT_TRUE(p.type("Harbour"));
    const Shot::Rect hostBox = p.rect(kDialogX + 84, kDialogY + 185, 22, 22);
    const Shot unticked = p.shot();
    ASSERT_TRUE(p.click(kDialogX + 84 + 11, kDialogY + 185 + 11));
    ASSERT_TRUE(p.waitForChange(hostBox, unticked, kAnswerSeconds, 6.0)) << "\"Host As Server\" was not ticked";
    p.keep("notice_1_hosting.png");
    size_t from = client.log.size();
    ASSERT_TRUE(p.clickUntil(
        kFirstBigButtonX, kFirstBigButtonY,
        [&] { return client.log.find("could not listen on port " + std::to_string(port), from) != std::string::npos; },
        kAnswerSeconds))
        << "the taken port was not met\n"
        << client.log.substr(from);
    EXPECT_TRUE(waitForShot([&](const Shot& s) { return showsTabNames(p, s) && showsNotice(s, menuNotice(p)); }))
        << "the notice over the title screen";
    p.keep("notice_2_taken_port.png");
    EXPECT_FALSE(showsNotice(title, menuNotice(p))) << "the title screen alone looks like a notice";
    EXPECT_FALSE(fs::exists(saves / "Harbour")) << "the world that did not start left its folder";
    ASSERT_TRUE(dismissNotice()) << "OK did not dismiss the notice";

    // Joined to the server, the operator kicks the player from its lobby:
    // the notice names the kick over the title screen, not a lobby waiting on.
    ASSERT_TRUE(openTab(
        p, 2, [&](const Shot& s) { return s.brightPixels(firstBigButton(p), 480) > 20; }, shot))
        << "the join dialog";
    ASSERT_TRUE(p.clickUntil(
        kFirstBigButtonX, kFirstBigButtonY, [&] { return playerPaneShows(server.screen(), "Wren"); }, kAnswerSeconds))
        << "the server did not list the player\n"
        << server.screen();
    const Shot::Rect readyButton = p.rect(kDialogX + 1524 - 267 + 40, kDialogY + 679 - 43 + 8, 187, 30);
    EXPECT_TRUE(waitForShot([&](const Shot& s) {
        return !showsTabNames(p, s) && s.brightPixels(readyButton, 480) > 20;
    })) << "the lobby with its button";
    p.keep("notice_3_lobby.png");
    from = client.log.size();
    server.keys("Down");
    server.keys("F4");
    ASSERT_TRUE(client.waitFor("Kicked from the server", kAnswerSeconds, from)) << client.log.substr(from);
    EXPECT_TRUE(waitForShot([&](const Shot& s) { return showsTabNames(p, s) && showsNotice(s, menuNotice(p)); }))
        << "the kick's notice over the title screen";
    p.keep("notice_4_kicked.png");
    ASSERT_TRUE(dismissNotice()) << "OK did not dismiss the notice";

    // The snowy world from the load dialog, looking down at the snow.
    ASSERT_TRUE(openTab(
        p, 1,
        [&](const Shot& s) {
            return s.brightPixels(firstBigButton(p), 480) > 20 && s.difference(firstListRow(p), emptyListRow(p)) > 6.0;
        },
        shot))
        << "the load dialog listing the snowy world";
    Point entered;
    ASSERT_TRUE(enterWorld(client, p, entered));
    EXPECT_LT(std::hypot(entered.x - kSnowX, entered.z - kSnowZ), 2.0) << "not on the snowy column";
    // Turned down (again, for a move the world took before it had the
    // mouse) until no sky shows at the top.
    auto lookingDown = [&](const Shot& s) {
        const Shot::Stats top = s.stats(p.rect(0, 0, 1920, 200));
        return s.stats({0, 0, s.width, s.height}).spread > 3.0 && top.mean[2] - top.mean[0] < 25.0;
    };
    bool down = false;
    for (int attempt = 0; attempt < 3 && !down; ++attempt) {
        ASSERT_TRUE(p.input("mousemove_relative -- 0 200 sleep 0.5 mousemove_relative -- 0 200 sleep 3"));
        down = waitForShot(lookingDown);
    }
    ASSERT_TRUE(down) << "the view did not turn down to the snow";
    p.keep("notice_5_snow.png");
    EXPECT_FALSE(showsNotice(shot, playingNotice(p))) << "the damaged data file was told again";

    // A chat line on the white ground: its letters ringed dark, at a
    // contrast of at least 4.5 to 1. A day lasts minutes: the sky's clock
    // stops first and then goes back to noon, or the snow greys as the test
    // runs (set the other way round, the clock ran on while a loaded
    // machine typed the second line).
    // The typing box, dark over the ground while the chat is open: a line is
    // looked at once the box has faded again.
    const Shot::Rect typingBox = p.rect(0, 1050, 500, 28);
    auto brightness = [&](const Shot& s) {
        const Shot::Stats box = s.stats(typingBox);
        return (box.mean[0] + box.mean[1] + box.mean[2]) / 3.0;
    };
    double closedLight = 0;
    auto chatClosed = [&](const Shot& s) { return brightness(s) > 0.75 * closedLight; };
    ASSERT_TRUE(command(p, "/timescale 0", "Time Scale set to 0"));
    ASSERT_TRUE(command(p, "/time 1200", "Time set to 1200"));
    // The newest line stands at the bottom, and shows there over the bare
    // ground (its backing faded) for seconds: each shot is looked at until
    // one holds it. A line of other words each time, so a line of the last
    // try left in place cannot pass for the new one.
    const Shot::Rect newest = p.rect(0, 1022, 520, 26);
    TextOnScene text, most;
    bool caught = false;
    const char* const lines[] = {"Snow reads well", "White ground, dark ring", "Letters on the snow"};
    for (const char* line : lines) {
        const Shot before = p.shot();
        closedLight = brightness(before);
        ASSERT_TRUE(command(p, line));
        caught = waitForShot([&](const Shot& s) {
            text = measureText(before, s, newest);
            if (text.ring > most.ring)
                most = text;
            return text.ring > 40 && text.ground > 0.5 && text.now > 0.6 && chatClosed(s);
        });
        if (caught) {
            p.keep("notice_6_chat_on_snow.png");
            break;
        }
    }
    EXPECT_TRUE(caught) << "no dark-ringed line on a white ground: at most " << most.ring << " ring pixels (ground "
                        << most.ground << ", now " << most.now << ")";
    if (caught) {
        EXPECT_GE(text.contrast(), 4.5) << "letters " << text.bright << ", ring " << text.dark;
        std::fprintf(stderr,
                     "chat on snow: %ld ring and %ld letter pixels, ring %.3f, letters %.3f, ground %.3f "
                     "(luminance), contrast %.1f\n",
                     text.ring, text.light, text.dark, text.bright, text.ground, text.contrast());
    }

    // The creative grid opened and closed (over its window, whose keys close
    // it) with an empty hot bar leaves the tool as it was: the terrain tool,
    // which digs below.
    const Shot::Rect terrainTool = p.rect(994, 904, 52, 52);
    const Shot::Rect grid = p.rect(591, 115, 738, 690);
    const std::string overGrid = "mousemove --window " + std::to_string(p.window) + " " + std::to_string(p.px(960)) +
                                 " " + std::to_string(p.py(700)) + " sleep 1 ";
    const Shot playing = p.shot();
    auto toggleGrid = [&](const std::string& first) {
        const Shot before = p.shot();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!p.input(first + press("i")))
                return false;
            if (p.waitForChange(grid, before, kAnswerSeconds, 20.0))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(toggleGrid("")) << "the creative grid did not open";
    p.keep("notice_7_creative_grid.png");
    ASSERT_TRUE(toggleGrid(overGrid)) << "the creative grid did not close";
    // Its slot keeps the chosen tool's gold.
    EXPECT_LT(Player::differenceBetween(playing, p.shot(), terrainTool), 20.0) << "the tool changed by itself";

    // G takes the snow the cursor shows, into the hot bar; the tool stays.
    bool picked = false;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        from = client.log.size();
        ASSERT_TRUE(p.input(press("g")));
        picked = client.waitFor("Picked: ", kAnswerSeconds, from);
    }
    ASSERT_TRUE(picked) << client.log.substr(from);
    const size_t pickedAt = client.log.find("Picked: ", from);
    const std::string pickedName = client.log.substr(pickedAt + 8, client.log.find('\n', pickedAt) - pickedAt - 8);
    EXPECT_NE(pickedName.find("Snow"), std::string::npos) << "picked " << pickedName;
    EXPECT_TRUE(p.waitForChange(hotBar(p), playing, kAnswerSeconds, 4.0)) << "the hot bar did not take the block";
    EXPECT_LT(Player::differenceBetween(playing, p.shot(), terrainTool), 20.0) << "G changed the tool";

    // A click digs at least one voxel out of the snow.
    std::vector<std::tuple<int, int, int>> dug;
    for (int attempt = 0; attempt < 3 && dug.empty(); ++attempt) {
        ASSERT_TRUE(p.input("mousedown 1 sleep 1.5 mouseup 1 sleep 1"));
        // Saved with the key (again for a frame that missed it): the store
        // then holds what was dug.
        bool saved = false;
        for (int save = 0; save < 3 && !saved; ++save) {
            from = client.log.size();
            ASSERT_TRUE(p.input("keydown ctrl keydown s sleep 1.5 keyup s keyup ctrl sleep 1"));
            saved = client.waitUntil(
                [&] {
                    const size_t at = client.log.find("Saving world to ", from);
                    return at != std::string::npos && client.log.find("Success!", at) != std::string::npos;
                },
                kAnswerSeconds);
        }
        ASSERT_TRUE(saved) << client.log.substr(from);
        dug = dugVoxels(saves / "Snowfield", assets, entered);
    }
    p.keep("notice_8_dug.png");
    EXPECT_FALSE(dug.empty()) << "no dug voxel in the store";
    // The dig takes a box round the aimed voxel, within the hand's reach.
    double nearest = 1e9;
    for (const auto& [x, y, z] : dug)
        nearest = std::min(nearest, std::hypot(x - entered.x, z - entered.z));
    EXPECT_LT(nearest, 8.0) << "dug far from where the player stands";

    requestClose(display, p.window);
    EXPECT_EQ(client.waitExit(kStartSeconds), 0) << client.log;
    // Through every state: the optional debug bindings, absent, say nothing.
    EXPECT_EQ(client.log.find("debug_keybinds"), std::string::npos) << client.log;
}
