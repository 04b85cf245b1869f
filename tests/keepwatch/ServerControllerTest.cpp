/*
 * Drives ServerController the way its window would and judges it by the rows of the log pane, the
 * player list, the core's own state, the files left on disk and the packets sent. A fixture gives
 * each test a fresh folder, log and controller. A test that needs settings writes the config file
 * before start(), because the same controller picks up a new file at its next start. Log rows and
 * player list changes are read after a tick, while the echo of a typed command is read at once.
 * Tests with clients join them over TCP and then tick until the list has followed.
 */
#include "TempServerHome.h"
#include "server/RawClient.h"
#include "Keepwatch/ServerController.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "network/common/MessageType.h"
#include "network/server/SessionManager.h"
#include "network/server/VessanCore.h"
#include "world/saves/ClientDataStore.h"
#include "world/saves/WorldManager.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using Pallidor::Common::GenericPacket;
using Rows = std::vector<std::wstring>;

namespace {
// Resolves every asset to one path that does not exist, so worldHasChange() reads a save without
// the shipped content.
std::wstring noAssets(const std::wstring&) {
    return L"/nonexistent-assets";
}
// The shipped content, for the generators a world may name.
std::wstring shippedAssets(const std::wstring& relative) {
    // The two literals join at compile time and end in a slash, so the relative path follows
    // directly.
    return toWide(VORRICK_SOURCE_DIR "/Assets/") + relative;
}

// The window's logic over a real server core on an ephemeral loopback port,
// with its own working and save folders.
class ServerControllerTest : public ::testing::Test {
protected:
    // The order matters: the folder comes first so that the log and the saves land in it, and the
    // log must exist before the controller, which is built on a reference to it.
    void SetUp() override {
        tmp = std::make_unique<TempServerHome>();
        log = std::make_unique<ServerLog>();
        log->install();
        controller = makeController();
    }
    // Undoes SetUp in reverse. The controller goes while its log is still alive, the log is
    // uninstalled before it is destroyed, and the folder goes last, when nothing here uses it any
    // longer.
    void TearDown() override {
        controller.reset();
        log->uninstall();
        log.reset();
        tmp.reset();
    }

    // Builds a controller on the shared log. The hook captures the fixture, so it reads
    // portOverride and the folder when it is called, not when the controller is made.
    std::unique_ptr<ServerController> makeController() {
        ServerController::Options options;
        options.adjustServer = [this](int& port, Pallidor::Server::ServerSettings& s) {
            port = portOverride;
            // Port 0 lets the system choose, so runs side by side do not compete for a fixed
            // number.
            s.udpPort = 0;
            s.listenAddress = "127.0.0.1";
            // Nothing in these tests creates this file, so a world starts from its default time
            // and not from one left by another run.
            s.timeFilePath = (tmp->path() / "no-timedata.txt").wstring();
            s.assetResolver = shippedAssets;
        };
        return std::make_unique<ServerController>(*log, options);
    }

    // Replaces the whole settings file, relative to the working folder. The body goes between the
    // braces as it is, so each of its lines must bring its own tab and line end. Binary mode keeps
    // those line ends as written.
    void writeConfig(const std::string& body) {
        fs::create_directories("Config");
        std::ofstream("Config/dedicated_server.txt", std::ios::binary) << "Dedicated Server Config\n{\n"
                                                                       << body << "}\n";
    }
    static fs::path saves() { return FileSystem::userDataFolder() / "Halvane/Vorrick/Saves"; }

    // Ticks until the condition holds; false after a generous deadline.
    template <class Condition>
    bool tickUntil(Condition done) {
        // The condition is tested before the first tick, so one that already holds returns without
        // ticking. The steady clock keeps the ten seconds unaffected by changes to the system
        // time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            controller->tick(0.0);
            std::this_thread::yield();
        }
        return true;
    }
    // Ticks once so that lines still waiting in the log can reach the pane, then looks for the
    // text anywhere within a row. A part of a row is enough, unlike in paneHasInOrder().
    bool paneHas(const std::wstring& text) {
        controller->tick(0.0);
        for (const auto& row : controller->logPane().rows())
            if (row.find(text) != std::wstring::npos)
                return true;
        return false;
    }
    // The rows appear in this order (others may stand between them).
    ::testing::AssertionResult paneHasInOrder(const Rows& expected) {
        controller->tick(0.0);
        // One pass over the pane, with next counting the rows found so far; a row counts only if
        // it is equal as a whole. Expecting A, B in a pane of A, X, B moves next from 0 to 1, past
        // X, then to 2, which is success. With B, A in the pane only A is found, and B is
        // reported.
        size_t next = 0;
        for (const auto& row : controller->logPane().rows())
            if (next < expected.size() && row == expected[next])
                ++next;
        if (next == expected.size())
            return ::testing::AssertionSuccess();
        // Names the first expected row not found in its place; the pane may still hold that row
        // further up.
        return ::testing::AssertionFailure() << "missing row " << toNarrow(expected[next]);
    }
    // Reads the save back through a WorldManager of its own, so the answer comes from disk and not
    // from the running core. It is true only if the world loads and the cell holds exactly one
    // block change.
    bool worldHasChange(const fs::path& folder, uint64_t cell) {
        WorldManager world(noAssets);
        world.addMap(folder.wstring(), true);
        Pallidor::Common::BlockChangeSet blocks;
        Pallidor::Common::AddedObjectSet objects;
        return world.load() && world.getCellChanges(cell, blocks, objects) && blocks.size() == 1;
    }
    // Makes the single change that worldHasChange() counts. It needs a started controller, as it
    // goes straight to the core's world.
    void editWorld(uint64_t cell) {
        std::vector<Pallidor::Common::BlockChange> changes(1);
        changes[0].x = 3;
        changes[0].material = 2;
        controller->core()->getWorld().applyBlockChanges(cell, changes);
    }

    // Zero asks for any free port; a test that needs a certain one sets this before start().
    int portOverride = 0;
    // Members are destroyed from the last to the first, so even without TearDown the controller
    // goes before the log it refers to, and the folder goes last.
    std::unique_ptr<TempServerHome> tmp;
    std::unique_ptr<ServerLog> log;
    std::unique_ptr<ServerController> controller;
};
}  // namespace

TEST_F(ServerControllerTest, StartAndStopLogTheirLines) {
    // The times on both sides of start() bracket the seed: a new world takes its seed from the
    // clock in seconds, so it must lie between them, both ends included.
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(controller->start());
    const int64_t after = std::time(nullptr);
    EXPECT_TRUE(controller->isRunning());
    EXPECT_FALSE(controller->start());  // one core at a time: it holds the port
    EXPECT_TRUE(paneHasInOrder({
        L"Vorrick Dedicated Server, Version 0.5.3918",
        L"",
        L"****   DEDICATED SERVER START  ****",
        L"WARNING: Server Save path is EMPTY in the game config file.  Using default save of \"Server World 1\"",
        L"*** THE SERVER IS RUNNING ***",
        L"Game Mode: CREATIVE",
        L"Using Generator: Creative, Version 1",
        L"Required Players: 2, Max Players: 20",
    }));
    EXPECT_TRUE(fs::is_directory(saves() / "Server World 1"));
    {
        // The inner block limits the lock to these reads, so it is released before the later calls
        // into the core and before stop().
        WorldManager& world = controller->core()->getWorld();
        std::lock_guard<std::mutex> guard(world.lock);
        EXPECT_GE(world.seed, before);
        EXPECT_LE(world.seed, after);
        EXPECT_FLOAT_EQ(world.timeOfDay, 800.0f);
    }
    // The session's clock must begin at the time of day the new world holds.
    EXPECT_FLOAT_EQ(controller->core()->getSessionManager().getTime(), 800.0f);

    controller->stop();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(paneHasInOrder({L"*** THE SERVER IS STOPPING ***", L"****   DEDICATED SERVER END  ****"}));
    std::string file;
    // Lines may still be on their way to the file, so it is flushed before it is read back.
    log->flush();
    ASSERT_TRUE(FileSystem::readFile("ServerLog.txt", file));
    // The bracket and space before the text are the end of the time stamp, and the line end after
    // it shows that the row is complete.
    EXPECT_NE(file.find("] *** THE SERVER IS RUNNING ***\n"), std::string::npos);

    // Stopping a stopped server logs nothing.
    size_t rows = controller->logPane().size();
    // The tick after this stop gives any late line the chance to reach the pane before the rows
    // are counted again.
    controller->stop();
    controller->tick(0.0);
    EXPECT_EQ(controller->logPane().size(), rows);
    // A new start clears the pane.
    ASSERT_TRUE(controller->start());
    controller->tick(0.0);
    EXPECT_EQ(controller->logPane().rows().front(), L"Vorrick Dedicated Server, Version 0.5.3918");
}

TEST_F(ServerControllerTest, StopAndCloseKeepTheEditsSinceTheLastAutosave) {
    const uint64_t cell = 77;
    // Both ways of ending a server must save, so the same steps run once with stop() and once with
    // close().
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "stop");
        // Without this the second pass could find the edit saved by the first and succeed although
        // close() had saved nothing.
        fs::remove_all(saves() / "Server World 1");
        controller = makeController();
        ASSERT_TRUE(controller->start());
        controller->tick(0.5);  // the first update autosaves
        // The edit comes after the autosave and before the next one is due, so only stop() or
        // close() can bring it to disk.
        editWorld(cell);
        controller->tick(1.0);  // well inside the autosave interval
        if (closing)
            controller->close();
        else
            controller->stop();
        EXPECT_TRUE(worldHasChange(saves() / "Server World 1", cell));
    }
}

TEST_F(ServerControllerTest, NewWorldsTakeModeAndGeneratorFromTheSettings) {
    // A case that names no generator shows the default that goes with its mode: Creative for mode
    // 0, Survival for mode 1. The other two show that a named generator wins over the mode, as in
    // mode 0 with Survival.
    struct Case {
        int mode;
        const char* generator;
        std::wstring usedGenerator;
        std::wstring modeLine;
    } cases[] = {
        {0, "", L"Creative", L"Game Mode: CREATIVE"},
        {1, "", L"Survival", L"Game Mode: SURVIVAL, Radius: 12 Cells"},
        {2, "Creative", L"Creative", L"Game Mode: SURVIVAL CUSTOM, Radius: 12 Cells"},
        {0, "Survival", L"Survival", L"Game Mode: CREATIVE"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each case gets a world of its own, World0 to World3. A repeated name could load the
        // earlier save, whose values would replace the settings under test.
        std::string world = "World" + std::to_string(n++);
        // The generatorName line is written only for a case that has a name, so the others leave
        // that setting out altogether.
        writeConfig("\tgameMode = " + std::to_string(c.mode) + "\n\tworldRadius = 12\n\tgeneratorVersion = 1\n" +
                    (*c.generator ? std::string("\tgeneratorName = \"") + c.generator + "\"\n" : "") +
                    "\tMapCycle\n\t{\n\t\t" + world + "\n\t}\n");
        ASSERT_TRUE(controller->start());
        EXPECT_TRUE(paneHasInOrder(
            {L"*** THE SERVER IS RUNNING ***", c.modeLine, L"Using Generator: " + c.usedGenerator + L", Version 1"}));
        // The map cycle names a save here, so the default save and its warning must not come into
        // play.
        EXPECT_FALSE(paneHas(L"WARNING: Server Save path is EMPTY"));
        {
            WorldManager& w = controller->core()->getWorld();
            std::lock_guard<std::mutex> guard(w.lock);
            EXPECT_EQ(w.worldRadius, 12);
            EXPECT_EQ(w.gameMode, c.mode);
        }
        // This tick gives the autosave its chance, so the check after the stop covers both
        // occasions on which a world could be written.
        controller->tick(0.5);
        controller->stop();
        // Matches keep no world, neither by autosave nor at the stop.
        EXPECT_EQ(fs::exists(saves() / world / "savedata.dat"), c.mode == 0);
    }
}

TEST_F(ServerControllerTest, AGeneratorTheContentDoesNotDefineIsRefusedAtStart) {
    // Three ways to miss a defined generator: an unknown name, a known name in the wrong case, and
    // a known name with an unknown version. The last sets only the version, so its line also shows
    // that the name defaults to Creative.
    struct Case {
        const char* settings;
        std::wstring line;
    } cases[] = {
        {"\tgeneratorName = \"Islands\"\n", L"The generator \"Islands\", version 1, is not defined"},
        {"\tgeneratorName = \"creative\"\n", L"The generator \"creative\", version 1, is not defined"},
        {"\tgeneratorVersion = 4\n", L"The generator \"Creative\", version 4, is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        writeConfig(c.settings);
        // The same controller is refused three times in a row and must stay usable for the good
        // start at the end.
        EXPECT_FALSE(controller->start());
        EXPECT_FALSE(controller->isRunning());
        EXPECT_TRUE(paneHas(c.line));
        EXPECT_TRUE(paneHas(L"The server is not running."));
        EXPECT_FALSE(paneHas(L"*** THE SERVER IS RUNNING ***"));
    }
    // The port was let go: a good setting starts at once.
    writeConfig("\tgeneratorName = \"Survival\"\n");
    EXPECT_TRUE(controller->start());
}

TEST_F(ServerControllerTest, ALoadedWorldReplacesTheSettingsAndSurvivalBecomesCustom) {
    writeConfig("\tgeneratorName = \"Survival\"\n\tgeneratorVersion = 1\n\tMapCycle\n\t{\n\t\tKept\n\t}\n");
    ASSERT_TRUE(controller->start());
    // Changed through the session and saved by the stop, this time is what the second start has to
    // bring back.
    controller->core()->getSessionManager().setTime(1234.0f);
    controller->stop();

    // Every value here differs from the saved world, so each check below can tell which side won.
    // Mode 1 is asked for and mode 2 is expected, and the generator "Other" must give way to the
    // saved Survival.
    writeConfig("\tgameMode = 1\n\tworldRadius = 30\n\tgeneratorName = \"Other\"\n\tMapCycle\n\t{\n\t\tKept\n\t}\n");
    ASSERT_TRUE(controller->start());
    DedicatedServerConfig* settings = controller->settings();
    WorldManager& world = controller->core()->getWorld();
    int radius;
    {
        std::lock_guard<std::mutex> guard(world.lock);
        EXPECT_EQ(world.gameMode, 2);
        EXPECT_EQ(world.generatorName, L"Survival");
        // Copied while the lock is held, so the later checks can compare the settings and the log
        // row with it after the lock is gone.
        radius = world.worldRadius;
    }
    // The settings object must follow the loaded world too, or it would go on reporting the mode
    // and generator from the file.
    EXPECT_EQ(settings->gameMode, 2);
    EXPECT_EQ(settings->generatorName, L"Survival");
    EXPECT_EQ(settings->generatorVersion, 1);
    EXPECT_EQ(settings->worldRadius, radius);
    EXPECT_TRUE(paneHasInOrder({L"Game Mode: SURVIVAL CUSTOM, Radius: " + std::to_wstring(radius) + L" Cells",
                                L"Using Generator: Survival, Version 1"}));
    // The clock carries on from the saved time of day.
    EXPECT_FLOAT_EQ(controller->core()->getSessionManager().getTime(), 1234.0f);
}

TEST_F(ServerControllerTest, EveryMapOfTheCycleIsAddedAndTheLastIsCurrent) {
    writeConfig(
        "\tMapCycle\n\t{\n\t\tA\n\t\tB\n\t\tC\n\t}\n\tOps\n\t{\n\t\tAlice\n\t}\n\tBans\n\t{\n\t\tMallory\n\t}\n");
    ASSERT_TRUE(controller->start());
    WorldManager& world = controller->core()->getWorld();
    {
        std::lock_guard<std::mutex> guard(world.lock);
        ASSERT_EQ(world.savePaths.size(), 3u);
        // The index counts from zero, so 2 is the third and last map, C.
        EXPECT_EQ(world.currentMap, 2);
    }
    EXPECT_EQ(world.currentSavePath(), toWide((saves() / "C").generic_string()) + L"/savedata.dat");
    // Player data stays with the first map of the cycle, A, although the current world is C.
    EXPECT_EQ(controller->core()->getPlayerStore().getFolder(), toWide((saves() / "A").generic_string()));
    EXPECT_TRUE(controller->core()->getSessionManager().isOp(L"Alice"));
    EXPECT_TRUE(controller->core()->getSessionManager().isBanned(L"Mallory"));
}

TEST_F(ServerControllerTest, KickAndBanTheSelectedPlayer) {
    ASSERT_TRUE(controller->start());
    const int port = controller->core()->getTcpPort();
    RawClient carol(port), alice(port), bob(port);
    ASSERT_NE(carol.join(L"carol"), 0);
    ASSERT_NE(alice.join(L"Alice"), 0);
    ASSERT_NE(bob.join(L"Bob"), 0);
    PlayerList& players = controller->players();
    // A join is complete for the client before the list shows it, so the test ticks until all
    // three rows are there.
    ASSERT_TRUE(tickUntil([&] { return players.rows().size() == 3; }));
    // The rows do not follow the order of joining, in which carol was first. The selections below
    // rely on this order: row 1 is Bob.
    EXPECT_EQ(players.rows(), (Rows{L"Alice", L"Bob", L"carol"}));

    // Nothing selected: nothing is sent.
    controller->kick();
    controller->ban();
    EXPECT_FALSE(paneHas(L"/kick"));
    EXPECT_FALSE(paneHas(L"/ban"));

    players.select(1);
    controller->kick();
    EXPECT_TRUE(bob.closedByServer());
    ASSERT_TRUE(tickUntil([&] { return players.rows() == Rows{L"Alice", L"carol"}; }));
    EXPECT_TRUE(paneHas(L"/kick Bob"));

    // With Bob gone the rows have moved up, so the same index now means carol.
    players.select(1);
    controller->ban();
    EXPECT_TRUE(carol.closedByServer());
    EXPECT_TRUE(controller->core()->getSessionManager().isBanned(L"carol"));
    ASSERT_TRUE(tickUntil([&] { return players.rows() == Rows{L"Alice"}; }));

    // Stopping empties the list.
    controller->stop();
    EXPECT_TRUE(players.empty());
}

TEST_F(ServerControllerTest, KickAndBanNameExactlyTheSelectedPlayer) {
    ASSERT_TRUE(controller->start());
    const int port = controller->core()->getTcpPort();
    // The names are chosen to be confused: Red is the first word of Red Fox, and Jo"e without its
    // quote is Joe.
    RawClient red(port), redFox(port), quoted(port), joe(port);
    ASSERT_NE(red.join(L"Red"), 0);
    ASSERT_NE(redFox.join(L"Red Fox"), 0);
    ASSERT_NE(quoted.join(L"Jo\"e"), 0);
    ASSERT_NE(joe.join(L"Joe"), 0);
    PlayerList& players = controller->players();
    ASSERT_TRUE(tickUntil([&] { return players.rows().size() == 4; }));
    // Looks the row up by name each time, because indexes shift whenever a player leaves. A failed
    // assertion inside leaves only this lambda; the test itself goes on.
    auto select = [&](const std::wstring& name) {
        const auto& rows = players.rows();
        auto at = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(at, rows.end()) << toNarrow(name);
        players.select(static_cast<int>(at - rows.begin()));
    };
    auto listed = [&](const std::wstring& name) {
        const auto& rows = players.rows();
        return std::find(rows.begin(), rows.end(), name) != rows.end();
    };
    Pallidor::Server::SessionManager& manager = controller->core()->getSessionManager();

    select(L"Red Fox");
    controller->ban();
    // A name with a space goes into the command in quotes; without them the command could be taken
    // to name Red.
    EXPECT_TRUE(paneHas(L"/ban \"Red Fox\""));
    EXPECT_TRUE(redFox.closedByServer());
    ASSERT_TRUE(tickUntil([&] { return !listed(L"Red Fox"); }));
    EXPECT_TRUE(listed(L"Red"));
    EXPECT_TRUE(manager.isBanned(L"Red Fox"));
    EXPECT_FALSE(manager.isBanned(L"Red"));

    // The command line cannot carry a quote: nobody is named rather than Joe.
    select(L"Jo\"e");
    // Both commands are tried on the same selection: a refused ban must leave the player listed
    // and selected for the kick.
    controller->ban();
    controller->kick();
    EXPECT_TRUE(paneHas(L"The name Jo\"e cannot be written in a /ban command"));
    EXPECT_TRUE(paneHas(L"The name Jo\"e cannot be written in a /kick command"));
    EXPECT_FALSE(manager.isBanned(L"Joe"));
    // Lets a wrongly removed player disappear from the list before the check that Joe is still
    // there.
    controller->tick(0.0);
    EXPECT_TRUE(listed(L"Joe"));

    select(L"Red");
    controller->kick();
    EXPECT_TRUE(red.closedByServer());
    ASSERT_TRUE(tickUntil([&] { return !listed(L"Red"); }));
    EXPECT_TRUE(listed(L"Joe"));
    EXPECT_TRUE(listed(L"Jo\"e"));
}

TEST_F(ServerControllerTest, HelpListsTheConsoleCommandsAndSendsNothing) {
    ASSERT_TRUE(controller->start());
    std::vector<GenericPacket> sent;
    // Collects the packets the console sends, so a test can check both their content and that none
    // were sent.
    controller->packetSink = [&](const GenericPacket& p) { sent.push_back(p); };
    for (const wchar_t* typed : {L"help", L"/help", L" HELP "}) {
        SCOPED_TRACE(toNarrow(typed));
        // Cleared for each spelling, so the rows found must come from this call and not from the
        // one before.
        controller->logPane().clear();
        controller->submitCommand(typed);
        EXPECT_TRUE(sent.empty());
        // The echo keeps the typed text as it was, including the spaces and capitals of " HELP ",
        // although the command is recognised without them.
        EXPECT_TRUE(paneHasInOrder({typed, L"Console commands (a line without \"/\" is chat to every player):"}));
        // Each command is searched for with two spaces before it and one after, so a longer word
        // that begins the same way does not count.
        for (const wchar_t* command : {L"/kick", L"/ban", L"/unban", L"/op", L"/deop", L"/time", L"/playerstatus",
                                       L"/forcematchreset", L"/forcematchrestart"})
            EXPECT_TRUE(paneHas(std::wstring(L"  ") + command + L" ")) << toNarrow(command);
    }
    // Words that only contain it are chat.
    controller->submitCommand(L"help me");
    // The list was never emptied, so exactly one packet also confirms that none of the help calls
    // sent anything.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, L"help me");
    // Stopped, the list still comes.
    controller->stop();
    controller->logPane().clear();
    controller->submitCommand(L"help");
    EXPECT_TRUE(paneHas(L"  /playerstatus "));
}

TEST_F(ServerControllerTest, ConsolePacketsAndTheirEcho) {
    ASSERT_TRUE(controller->start());
    std::vector<GenericPacket> sent;
    controller->packetSink = [&](const GenericPacket& p) { sent.push_back(p); };
    // Puts a name into the session without a client behind it, which is enough to give the list a
    // row to select.
    controller->core()->getSessionManager().onPlayerAdded(L"Alice");
    controller->tick(0.0);
    controller->players().select(0);

    // The actions run later, in table order, on the same selection. Alice is kicked and then
    // banned, so she must still be selected after the kick.
    struct Case {
        std::function<void()> action;
        uint8_t type;
        std::wstring text;
    } cases[] = {
        {[&] { controller->submitCommand(L"hello all"); }, Pallidor::Common::eGenericPacketChat, L"hello all"},
        {[&] { controller->submitCommand(L"/time 1200"); }, Pallidor::Common::eGenericPacketCommand, L"/time 1200"},
        {[&] { controller->kick(); }, Pallidor::Common::eGenericPacketCommand, L"/kick Alice"},
        {[&] { controller->ban(); }, Pallidor::Common::eGenericPacketCommand, L"/ban Alice"},
        {[&] { controller->forceReset(); }, Pallidor::Common::eGenericPacketCommand, L"/forcematchreset"},
        {[&] { controller->forceRestart(); }, Pallidor::Common::eGenericPacketCommand, L"/forcematchrestart"},
    };
    for (const Case& c : cases) {
        sent.clear();
        c.action();
        // Stops the test here if nothing was sent, since the lines below read the first element.
        ASSERT_EQ(sent.size(), 1u) << toNarrow(c.text);
        EXPECT_EQ(sent[0].type, c.type);
        EXPECT_EQ(sent[0].text, c.text);
        EXPECT_EQ(sent[0].sourceId, 9999);
        EXPECT_EQ(sent[0].targetId, 0);
        EXPECT_FALSE(sent[0].includeSender);
        EXPECT_EQ(sent[0].value, 0.0);
        // Read without a tick: the echo goes into the pane during the call itself.
        EXPECT_EQ(controller->logPane().rows().back(), c.text);
    }
    sent.clear();
    size_t rows = controller->logPane().size();
    // An empty line is dropped before the echo, so neither the packets nor the number of rows
    // change.
    controller->submitCommand(L"");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(controller->logPane().size(), rows);

    // Stopped: the line shows in the pane and goes nowhere else.
    controller->stop();
    controller->submitCommand(L"anyone there?");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(controller->logPane().rows().back(), L"anyone there?");
    std::string file;
    log->flush();
    ASSERT_TRUE(FileSystem::readFile("ServerLog.txt", file));
    // Typed lines show in the pane but stay out of the log file, whether the server was stopped,
    // as for this line, or running, as for "hello all".
    EXPECT_EQ(file.find("anyone there?"), std::string::npos);
    EXPECT_EQ(file.find("hello all"), std::string::npos);
}

TEST_F(ServerControllerTest, APortInUseLeavesTheServerStopped) {
    boost::asio::io_context io;
    // Binding to port 0 takes a free port and keeps it in use for as long as the acceptor lives.
    // The address is the one the fixture's server listens on, so the two must collide.
    auto holder = std::make_unique<boost::asio::ip::tcp::acceptor>(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    portOverride = holder->local_endpoint().port();
    controller = makeController();
    EXPECT_FALSE(controller->start());
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(paneHas(L"could not open port " + std::to_wstring(portOverride)));
    EXPECT_FALSE(paneHas(L"*** THE SERVER IS RUNNING ***"));

    // Releases the port; the same controller must then start on it, so the failed attempt may
    // leave nothing behind that blocks a second one.
    holder.reset();
    EXPECT_TRUE(controller->start());
}
