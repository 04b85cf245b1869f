// The real client's title screen and the dialogs its tabs open, driven with
// the mouse as a player does; the screens are kept as artefacts and checked
// by what they show. The way through the dialogs into a world, the lobby and
// back runs headless on the real host (MenuSession).
#include "app/states/LobbyStatus.h"
#include "keepwatch/KeepwatchWindow.h"
#include "network/client/NetworkEvent.h"
#include "session/BareClient.h"
#include "world/saves/WorldManager.h"
#include <cmath>
#include <fstream>
#include <regex>
#include <variant>
#include <gtest/gtest.h>
#include <vector>
// After gtest: Xlib's macros would rename its names.
#include "ClientDriver.h"

using namespace driver;

namespace {

using namespace driver::screens;

class MenuClient : public DisplayTest {};

}  // namespace

TEST_F(MenuClient, TheTitleScreenAndItsDialogsShowAndExitEndsTheGame) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    const fs::path data = folder.path / "data";
    // Saved worlds for the load dialog to list.
    for (const char* world : {"Meadow", "Tundra"})
        fs::create_directories(data / "Halvane" / "Vorrick" / "Saves" / world);
    Client client(run, data);
    Player p(display, client);
    Shot menu;
    ASSERT_TRUE(reachTitle(client, p, menu));
    p.keep("menu_1_title.png");
    expectTitleScreen(p, menu);

    Shot shot;
    const Shot::Rect dialog = p.rect(kDialogX + 40, kDialogY + 40, 1440, 600);
    EXPECT_TRUE(openTab(
        p, 3,
        [&](const Shot& s) {
            return Player::differenceBetween(menu, s, dialog) > 12.0 && s.brightPixels(firstBigButton(p), 480) > 20;
        },
        shot))
        << "the options with the \"Input\" tab's caption";
    p.keep("menu_2_options.png");
    const Shot options = shot;

    // "Start Game" and the option rows' names ("New World Name" first).
    const Shot::Rect firstOption = p.rect(kDialogX + 462, kDialogY + 50 + 33, 260, 30);
    EXPECT_TRUE(openTab(
        p, 0,
        [&](const Shot& s) {
            return Player::differenceBetween(options, s, firstOption) > 4.0 &&
                   s.brightPixels(firstBigButton(p), 480) > 20 && s.brightPixels(firstOption, 480) > 20;
        },
        shot))
        << "the new-world dialog";
    p.keep("menu_3_new_world.png");

    // The saved world's name, selected as the first row, stands out from the
    // empty rows below.
    const Shot::Rect firstRow = firstListRow(p);
    const Shot::Rect emptyRow = emptyListRow(p);
    EXPECT_TRUE(openTab(
        p, 1,
        [&](const Shot& s) {
            return s.difference(firstRow, emptyRow) > 6.0 && s.stats(firstRow).spread > s.stats(emptyRow).spread + 5.0;
        },
        shot))
        << "the load dialog listing the saved world";
    p.keep("menu_4_load.png");

    // A click on the second world marks it as the chosen one, on its orange
    // bar, and the first no longer.
    const Shot::Rect secondRow = p.rect(kDialogX + 462 + 15, kDialogY + 50 + 80, 150, 24);
    auto chosen = [](const Shot& s, Shot::Rect r) {
        const Shot::Stats st = s.stats(r);
        return st.mean[0] > 140.0 && st.mean[0] > st.mean[2] + 80.0;
    };
    EXPECT_TRUE(chosen(shot, firstRow)) << "the first world is chosen when the dialog opens";
    EXPECT_TRUE(p.clickUntil(
        kDialogX + 462 + 15 + 30, kDialogY + 50 + 80 + 12,
        [&] {
            shot = p.shot();
            return shot.width > 0 && chosen(shot, secondRow) && !chosen(shot, firstRow);
        },
        20.0))
        << "the clicked world is not shown as chosen";
    p.keep("menu_5_chosen_world.png");

    ASSERT_TRUE(p.clickUntil(
        tabX(4), kTabY, [&] { return client.hasExited(); }, 30.0))
        << "Exit did not end the game";
    EXPECT_EQ(client.waitExit(180.0), 0) << client.log;
}

namespace {

// The world over the whole window, not black behind the HUD nor drawn at
// the old size in a corner: the sky lit at both top corners, the ground
// drawn at the bottom right.
bool showsTheWorld(const Shot& s, int width, int height) {
    if (s.width != width || s.height != height)
        return false;
    // Whole bands, not corners: a tree beside the spawn may fill a corner.
    // The sky's band is bright, and the ground's, below, is not the sky
    // (a frame of the clear colour alone is not the world).
    const int h = height / 12;
    const Shot::Stats sky = s.stats({0, 0, width, h}), ground = s.stats({0, height - h, width, h});
    double apart = 0.0;
    for (int i = 0; i < 3; ++i)
        apart += (sky.mean[i] - ground.mean[i]) * (sky.mean[i] - ground.mean[i]);
    return sky.mean[0] + sky.mean[1] + sky.mean[2] > 240.0 && ground.mean[0] + ground.mean[1] + ground.mean[2] > 60.0 &&
           std::sqrt(apart) > 30.0;
}

::testing::AssertionResult resizeTo(Player& p, int width, int height) {
    if (!p.input("windowsize " + std::to_string(p.window) + " " + std::to_string(width) + " " + std::to_string(height) +
                 " sleep 1"))
        return ::testing::AssertionFailure() << "xdotool did not resize";
    if (!p.client.waitUntil(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(p.display, p.window, &a) && a.width == width && a.height == height;
            },
            30.0))
        return ::testing::AssertionFailure() << "the window kept its size";
    p.findWindow(10.0);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(MenuClient, AWindowResizedInTheMenuAndInAWorldStillShowsTheWorld) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    writeSettings(run, {{"windowWidth", "1280"}, {"windowHeight", "720"}});
    Client client(run, folder.path / "data");
    Player p(display, client);
    Shot shot;
    ASSERT_TRUE(reachTitle(client, p, shot));

    ASSERT_TRUE(resizeTo(p, 1000, 600));
    ASSERT_TRUE(p.waitForShot(
        [&](const Shot& s) { return s.width == 1000 && s.brightPixels(tabLabel(p, 0), 480) > 20; }, 60.0, shot))
        << "the title screen at the new size";
    p.keep("resize_1_title.png");
    ASSERT_TRUE(openTab(
        p, 0, [&](const Shot& s) { return s.brightPixels(firstBigButton(p), 480) > 20; }, shot))
        << "the new-world dialog";
    const size_t from = client.log.size();
    ASSERT_TRUE(p.clickUntil(
        kFirstBigButtonX, kFirstBigButtonY,
        [&] { return client.log.find("Now entering game state: Playing", from) != std::string::npos; }, 60.0));
    ASSERT_TRUE(client.waitFor("Entered the world at (", kStartSeconds, from)) << client.log.substr(from);
    EXPECT_TRUE(p.waitForShot([](const Shot& s) { return showsTheWorld(s, 1000, 600); }, 60.0, shot))
        << "the world after a resize in the menu";
    p.keep("resize_2_world.png");

    ASSERT_TRUE(resizeTo(p, 1100, 660));
    EXPECT_TRUE(p.waitForShot([](const Shot& s) { return showsTheWorld(s, 1100, 660); }, 60.0, shot))
        << "the world after a resize in the world";
    p.keep("resize_3_world.png");
    requestClose(display, p.window);
    EXPECT_EQ(client.waitExit(180.0), 0) << client.log;
}

namespace {

// The lobby's "Disconnect", bottom left of the dialog area, and "Ready",
// bottom right.
constexpr double kDisconnectX = kDialogX + 5 + 133, kDisconnectY = kDialogY + 679 - 43 + 23;
constexpr double kReadyX = kDialogX + 1524 - 267 + 133, kReadyY = kDisconnectY;

// Return on the title screen: the quick world, entered.
::testing::AssertionResult quickStart(Player& p) {
    const size_t from = p.client.log.size();
    if (!p.key("Return"))
        return ::testing::AssertionFailure() << "xdotool did not press Return";
    if (!p.client.waitFor("Entered the world at (", kStartSeconds, from))
        return ::testing::AssertionFailure() << "no world after Return\n" << p.client.log.substr(from);
    if (p.client.log.find("could not listen", from) != std::string::npos)
        return ::testing::AssertionFailure() << p.client.log.substr(from);
    return ::testing::AssertionSuccess();
}

// The sky's mean brightness, above the horizon.
double skyLight(const Shot& s, const Player& p) {
    const Shot::Stats st = s.stats(p.rect(0, 0, 1920, 160));
    return st.mean[0] + st.mean[1] + st.mean[2];
}

// Above the other client's window, for the clicks and the shots.
bool raise(Player& p) {
    return p.input("windowraise " + std::to_string(p.window) + " sleep 1");
}

// Escape to the lobby over the world, then "Disconnect" to the title screen.
::testing::AssertionResult leaveWorld(Player& p) {
    if (!raise(p))
        return ::testing::AssertionFailure() << "xdotool did not raise the window";
    size_t from = p.client.log.size();
    if (!p.key("Escape") || !p.client.waitFor("Now entering game state: Menu", kAnswerSeconds, from))
        return ::testing::AssertionFailure() << "Escape did not lead to the lobby\n" << p.client.log.substr(from);
    from = p.client.log.size();
    Shot shot;
    if (!p.clickUntil(
            kDisconnectX, kDisconnectY,
            [&] {
                shot = p.shot();
                return shot.width > 0 && shot.brightPixels(tabLabel(p, 0), 480) > 20;
            },
            kAnswerSeconds))
        return ::testing::AssertionFailure() << "\"Disconnect\" did not bring the title screen back\n"
                                             << p.client.log.substr(from);
    return ::testing::AssertionSuccess();
}

}  // namespace

// Two players on one machine (each with their own user folder) play
// single-player worlds at once; "/time" moves the sky and is saved; the
// lobby's "Disconnect" leads back to the title screen.
TEST_F(MenuClient, TwoPlayersPlayAtOnceAndTheSkyFollowsTheTime) {
    TempFolder folderA, folderB;
    const fs::path runA = makeRunFolder(folderA), runB = makeRunFolder(folderB);
    Client a(runA, folderA.path / "data");
    Player pa(display, a);
    pa.ownWindowOnly = true;
    Shot shot;
    ASSERT_TRUE(reachTitle(a, pa, shot));
    ASSERT_TRUE(quickStart(pa));

    // The clock held still, "/time" moves the sky from night to noon. Each
    // change is waited for: a key typed while the picture still changes
    // could miss the chat and land on the world.
    Shot day, night, noon;
    ASSERT_TRUE(pa.waitForShot([&](const Shot& s) { return skyLight(s, pa) > 400.0; }, kStartSeconds, day))
        << "no day sky at the start: " << skyLight(day, pa);
    ASSERT_TRUE(command(pa, "/timescale 0", "Time Scale set to 0"));
    ASSERT_TRUE(command(pa, "/time 0", "Time set to 0"));
    pa.keep("time_0_typed.png");
    ASSERT_TRUE(pa.waitForShot([&](const Shot& s) { return skyLight(s, pa) < skyLight(day, pa) - 200.0; },
                               kStartSeconds, night))
        << "no night sky: " << skyLight(night, pa) << ", by day: " << skyLight(day, pa) << "\n"
        << a.log.substr(a.log.size() - std::min<size_t>(a.log.size(), 4000));
    pa.keep("time_0.png");
    ASSERT_TRUE(command(pa, "/time 1200", "Time set to 1200"));
    EXPECT_TRUE(pa.waitForShot([&](const Shot& s) { return skyLight(s, pa) > skyLight(night, pa) + 200.0; },
                               kStartSeconds, noon))
        << "the sky at noon: " << skyLight(noon, pa) << ", at midnight: " << skyLight(night, pa);
    pa.keep("time_1200.png");

    Client b(runB, folderB.path / "data");
    Player pb(display, b);
    pb.ownWindowOnly = true;
    ASSERT_TRUE(reachTitle(b, pb, shot));
    ASSERT_TRUE(quickStart(pb));
    pb.keep("two_players_b.png");
    EXPECT_FALSE(a.hasExited()) << a.log;
    // The second player leaves first: the first one's window is then the
    // only one under the mouse.
    requestClose(display, pb.window);
    EXPECT_EQ(b.waitExit(180.0), 0) << b.log;

    ASSERT_TRUE(leaveWorld(pa));
    pa.keep("two_players_a_back.png");
    {
        // The world was saved on leaving, at the time "/time" set.
        const fs::path saves = folderA.path / "data" / "Halvane" / "Vorrick" / "Saves";
        std::vector<fs::path> worlds;
        for (const auto& e : fs::directory_iterator(saves))
            worlds.push_back(e.path());
        ASSERT_EQ(worlds.size(), 1u);
        WorldManager world([&](const std::wstring& relative) { return (runA / "Assets" / relative).wstring(); });
        world.addMap(worlds[0].wstring(), true);
        ASSERT_TRUE(world.load());
        EXPECT_NEAR(world.timeOfDay, 1200.0f, 0.5f);
    }
    requestClose(display, pa.window);
    EXPECT_EQ(a.waitExit(180.0), 0) << a.log;
}

// The title screen's keys after a world: Return starts a world again
// (once more after the lobby's "Disconnect"), and F10 quits.
TEST_F(MenuClient, AfterAWorldReturnStartsAnotherAndF10Quits) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    Client client(run, folder.path / "data");
    Player p(display, client);
    p.ownWindowOnly = true;
    Shot shot;
    ASSERT_TRUE(reachTitle(client, p, shot));
    for (int world = 0; world < 2; ++world) {
        SCOPED_TRACE(world);
        ASSERT_TRUE(quickStart(p)) << "Return on the title screen";
        // Escape while the world still loads would not find the lobby.
        ASSERT_TRUE(p.waitForShot([](const Shot& s) { return showsTheWorld(s, s.width, s.height); }, kStartSeconds,
                                  shot))
            << "no world on the screen";
        ASSERT_TRUE(leaveWorld(p));
    }
    ASSERT_TRUE(p.key("F10"));
    EXPECT_EQ(client.waitExit(180.0), 0) << "F10 after a world\n" << client.log;
}

// A survival world hosted for others with two players required (the user's
// setting): the host, ready, waits in the lobby for a second player, the
// match starts once that one is ready too, and the setting is still 2 when
// the game has written the user's settings back.
TEST_F(MenuClient, AHostedMatchForTwoWaitsForTheSecondPlayer) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    const int port = keepwatch_window::freePortPair();
    ASSERT_NE(port, 0);
    const fs::path settings = run / "Config" / "user_config.txt";
    writeSettings(run, {{"gameMode", "1"}, {"minPlayers", "2"}, {"tcpPort", std::to_string(port)}});
    Client client(run, folder.path / "data");
    Player p(display, client);
    p.ownWindowOnly = true;
    Shot shot;
    ASSERT_TRUE(reachTitle(client, p, shot));
    ASSERT_TRUE(openTab(
        p, 0, [&](const Shot& s) { return s.brightPixels(firstBigButton(p), 480) > 20; }, shot))
        << "the new-world dialog";
    // "Host As Server", then "Start Game": the host listens on the game port.
    ASSERT_TRUE(p.click(kDialogX + 84 + 11, kDialogY + 185 + 11));
    p.keep("hosted_1_dialog.png");
    const size_t from = client.log.size();
    ASSERT_TRUE(p.click(kFirstBigButtonX, kFirstBigButtonY));
    auto listening = [&] {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket probe(io);
        boost::system::error_code ec;
        probe.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
        return !ec;
    };
    ASSERT_TRUE(client.waitUntil(listening, kStartSeconds)) << "the world is not hosted on its port\n"
                                                            << client.log.substr(from);

    // Bo joins as a bare client and reads the host's world and lobby.
    Pallidor::Client::Vessan bo;
    bool boJoined = false;
    int required = -1, starts = 0;
    auto drainBo = [&] {
        bo.events().drain([&](Pallidor::Client::NetworkEvent& e) {
            if (auto* w = std::get_if<Pallidor::Client::WorldDataEvent>(&e))
                required = w->world.minPlayers;
            else if (std::holds_alternative<Pallidor::Client::ClientSaveDataEvent>(e))
                boJoined = true;
            else if (auto* g = std::get_if<Pallidor::Client::GenericPacketEvent>(&e))
                starts += g->packet.type == Pallidor::Common::eGenericPacketStartGame;
        });
    };
    auto hostState = [&] {
        for (const auto& [id, status] : bo.getPlayerList())
            if (status.playerName != L"Bo")
                return int(status.lobbyState);
        return -1;
    };
    BareClient::connect(bo, L"Bo", port, port + 1);
    ASSERT_TRUE(client.waitUntil([&] { return bo.isConnected(); }, kAnswerSeconds)) << "Bo did not connect";
    BareClient::handshake(bo);
    ASSERT_TRUE(client.waitUntil([&] { return drainBo(), boJoined; }, kAnswerSeconds)) << "Bo did not join";
    EXPECT_EQ(required, 2) << "the hosted world's players required";

    // The host says it is ready: alone with Bo in the lobby, it waits.
    ASSERT_TRUE(p.clickUntil(
        kReadyX, kReadyY, [&] { return drainBo(), hostState() == LobbyStatus::kReady; }, kAnswerSeconds))
        << "the host's \"Ready\" did not reach the server\n"
        << client.log.substr(from);
    p.keep("hosted_2_lobby.png");
    EXPECT_EQ(client.log.find("Now entering game state: Playing", from), std::string::npos)
        << "the match started with one player ready";

    bo.sendPlayerStatusChange(LobbyStatus::packet(LobbyStatus::kReady, L"Bo"));
    EXPECT_TRUE(client.waitUntil([&] { return drainBo(), starts > 0; }, kAnswerSeconds)) << "no start for Bo";
    ASSERT_TRUE(client.waitFor("Entered the world at (", kStartSeconds, from))
        << "the host did not enter the match\n"
        << client.log.substr(from);
    bo.disconnect();
    requestClose(display, p.window);
    EXPECT_EQ(client.waitExit(180.0), 0) << client.log.substr(from);
    std::ifstream in(settings);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::regex_search(written, std::regex("\\bminPlayers = 2\\b"))) << written;
}
