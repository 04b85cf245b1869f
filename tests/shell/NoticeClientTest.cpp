// What the player is told and sees in the real client, driven with the mouse
// and keys: a hosted world whose port a real Keepwatch holds (the notice, no
// folder left), a kick by that Keepwatch's operator from its lobby (the
// notice, the title again), and in a snowy world of known seed the block
// under the cursor taken with G and a dig into the snow. Each screen is
// kept as an artefact.
#include "network/common/CellKey.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"
#include <utility>
#include <boost/asio.hpp>
#include <cmath>
#include <fstream>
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

class NoticeClient : public DisplayTest {
protected:
    NoticeClient() : run(makeRunFolder(folder)), data(folder.path / "data"), assets(run / "Assets") {}

    // The notice's backing in the menu (across the screen's middle, low
    // down) and its OK button.
    Shot::Rect menuNotice(const Player& p) const { return p.rect(430, 934, 880, 40); }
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
    fs::create_directories(run / "Config");
    std::ofstream(run / "Config" / "user_config.txt")
        << "GameConfig\n{\n\ttcpPort = " << port << "\n\tlastIPAddress = \"127.0.0.1\"\n\tplayerName = \"Wren\"\n}\n";
    ASSERT_NO_FATAL_FAILURE(makeSnowWorld(saves / "Snowfield", assets));
    TmuxSession server(serverFolder, KEEPWATCH_PROGRAM);
    ASSERT_TRUE(server.ok);

    Client client(run, data);
    const KeptLog kept{client, "notice.log"};
    Player p(display, client);
    Shot shot;
    ASSERT_TRUE(reachTitle(client, p, shot));
    const Shot title = shot;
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
    ASSERT_TRUE(p.input("mousemove_relative -- 0 200 sleep 0.5 mousemove_relative -- 0 200 sleep 3"));
    ASSERT_TRUE(waitForShot([](const Shot& s) { return s.stats({0, 0, s.width, s.height}).spread > 3.0; }));
    p.keep("notice_5_snow.png");

    // G takes the snow the cursor shows.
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
    p.keep("notice_6_dug.png");
    EXPECT_FALSE(dug.empty()) << "no dug voxel in the store";
    // The dig takes a box round the aimed voxel, within the hand's reach.
    double nearest = 1e9;
    for (const auto& [x, y, z] : dug)
        nearest = std::min(nearest, std::hypot(x - entered.x, z - entered.z));
    EXPECT_LT(nearest, 8.0) << "dug far from where the player stands";

    requestClose(display, p.window);
    EXPECT_EQ(client.waitExit(kStartSeconds), 0) << client.log;
}
