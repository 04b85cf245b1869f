/*
 * Tests the server core around its tick: when it autosaves, how it counts time, in which order it
 * shuts down and when it reports a UDP receive error. The timing tests replace the clock with a
 * variable, so minutes pass without waiting, and they notice a save by the world file appearing on
 * disk. The two tests at the end build a core of their own from settings that point into a
 * temporary folder; one starts it, the other calls the receive handler directly on a core that was
 * not started.
 */
#include "LoopbackFixture.h"
#include "network/common/ClientSaveData.h"
#include <filesystem>

using namespace Pallidor::Common;
namespace fs = std::filesystem;

class ServerCoreTest : public LoopbackFixture {
protected:
    void SetUp() override {
        startServer();
        worldFile = folder.path / "saves" / "world" / "savedata.dat";
        playerFile = folder.path / "saves" / "world" / "Ann" / "playerSave.dat";
        core->getWorld().addMap((folder.path / "saves" / "world").wstring(), true);
        ClientSaveData ann;
        ann.playerName = L"Ann";
        // Gives the autosave a player to write, so the first tick can be checked for the player's
        // file as well as the world's.
        core->getPlayerStore().store(ann);
        // The core has to exist before its clock can be replaced, so this follows startServer.
        // From here on its time is whatever the member holds when a tick reads it.
        core->setClock([this] { return now; });
    }
    void tickAt(double t) {
        now = t;
        core->tick();
    }
    bool savedSinceLastLook() {
        bool saved = fs::exists(worldFile);
        // Looking also deletes the file, so the next call answers for the time since this one.
        // Removing a file that is not there is no error.
        fs::remove(worldFile);
        return saved;
    }

    double now = 0.0;
    fs::path worldFile, playerFile;
};

TEST_F(ServerCoreTest, AutosavesAtOnceAndThenEvery120SecondsOutsideMatchMode) {
    // The first save falls at 0.016. The tick at 120.0 comes 119.984 seconds later and is too
    // early, the one at 120.017 comes 120.001 seconds later and saves. After that 200.0 is again
    // too early, and 240.1 is 120.083 seconds past the second save.
    tickAt(0.016);
    EXPECT_TRUE(savedSinceLastLook()) << "the first tick saves";
    EXPECT_TRUE(fs::exists(playerFile));
    tickAt(60.0);
    tickAt(120.0);
    EXPECT_FALSE(savedSinceLastLook());
    tickAt(120.017);
    EXPECT_TRUE(savedSinceLastLook());
    tickAt(200.0);
    EXPECT_FALSE(savedSinceLastLook());
    tickAt(240.1);
    EXPECT_TRUE(savedSinceLastLook());
    EXPECT_NEAR(core->getTotalTime(), 240.1, 1e-9);
}

TEST_F(ServerCoreTest, MatchModesNeverAutosaveButAFinalSaveStillWrites) {
    for (int mode : {1, 2}) {
        {
            std::lock_guard<std::mutex> guard(core->getWorld().lock);
            core->getWorld().gameMode = mode;
        }
        // The two ticks cover both occasions that cause a save outside match mode: the very first
        // tick and a long gap. The time runs on between the modes: mode 1 ticks at 0.016 and
        // 500.016, mode 2 at 500.032 and 1000.032.
        tickAt(now + 0.016);
        tickAt(now + 500.0);
        EXPECT_FALSE(savedSinceLastLook()) << mode;
    }
    manager().setTime(1200.0f);
    // The last look in the loop left no world file behind, so the one found after this call was
    // written by the shutdown.
    core->shutdown(true);
    EXPECT_TRUE(fs::exists(worldFile));
    EXPECT_NEAR(core->getWorld().timeOfDay, 1200.0f, 0.01f);
    core->shutdown(true);  // twice is harmless
}

TEST_F(ServerCoreTest, AClockThatJumpsBackOrIsInvalidAddsNoTime) {
    // This tick adds 10 seconds. The next would add -5 and the update is given NaN; both must
    // count as nothing. A single NaN added to the total would make it NaN for good.
    tickAt(10.0);
    tickAt(5.0);
    core->update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(core->getTotalTime(), 10.0);
}

namespace {
Pallidor::Server::ServerSettings isolatedSettings(const TempFolder& folder) {
    Pallidor::Server::ServerSettings settings;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The time
    // file and the asset folder are paths without content, which keeps data of the machine out of
    // the test.
    settings.udpPort = 0;
    settings.listenAddress = "127.0.0.1";
    settings.timeFilePath = (folder.path / "no-timedata.txt").wstring();
    settings.saveFolder = (folder.path / "saves").wstring();
    settings.assetResolver = [](const std::wstring&) { return std::wstring(L"/nonexistent-assets"); };
    return settings;
}
}

// With and without an accept pending (without one, the network thread may
// leave as soon as the work guard goes, and the acceptor is closed anyway).
TEST(ServerCoreShutdown, ClosesSessionsSocketWorkAcceptorServiceThreadsInThatOrder) {
    for (bool accepting : {true, false}) {
        SCOPED_TRACE(accepting ? "accept pending" : "no accept armed");
        TempFolder folder;
        LogCapture logs{LogCapture::AllThreadsUndecorated};
        Pallidor::Server::VessanCore core(0, isolatedSettings(folder));
        ASSERT_TRUE(core.start(true, 4, 1));
        if (accepting)
            core.startAccept();
        // Drops the lines of the start, so the steps collected below come from the shutdown alone.
        logs.clear();
        core.shutdown(false);
        std::vector<std::wstring> steps;
        for (const std::wstring& line : logs.snapshot())
            if (line.find(L"Shutting") != std::wstring::npos || line.find(L"Closing all") != std::wstring::npos ||
                line.find(L"Joining") != std::wstring::npos)
                steps.push_back(line);
        // The lists are compared whole, so a missing, repeated or swapped step fails. Lines
        // without one of the three phrases are left out above and may appear in between.
        EXPECT_EQ(steps, (std::vector<std::wstring>{L"Shutting Down...\n", L"   Closing all sessions\n",
                                                    L"   Shutting down UDP Socket\n", L"   Shutting down Work\n",
                                                    L"   Shutting down Acceptor\n", L"   Shutting down Service\n",
                                                    L"   Joining all threads\n"}));
        EXPECT_FALSE(core.isListening());
    }
}

TEST(ServerCoreUdp, AReceiveErrorOnAFullBufferIsReportedAsOverCapacity) {
    TempFolder folder;
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    Pallidor::Server::VessanCore core(0, isolatedSettings(folder));  // not started: nothing is re-armed
    namespace error = boost::asio::error;
    struct Case {
        boost::system::error_code error;
        size_t bytes;
        bool reported;
    } cases[] = {
        {error::connection_refused, 512, true},
        {error::connection_refused, 4096, true},
        {error::connection_refused, 511, false},
        {error::message_size, 512, false},  // a datagram larger than the buffer is still read
        {{}, 512, false},
        {error::operation_aborted, 512, false},
    };
    // A refused connection counts as over capacity from 512 bytes on: 512 and 4096 are reported,
    // 511 is not. With 512 bytes but no error, an oversized datagram or a cancelled read, nothing
    // may be logged.
    for (const Case& c : cases) {
        logs.clear();
        core.handleReadUDPPacket(c.error, c.bytes);
        EXPECT_EQ(logs.contains(L"   Server-side UDP Socket is over capacity!\n"), c.reported)
            << c.error.message() << " " << c.bytes;
    }
}
