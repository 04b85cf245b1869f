#include "LoopbackFixture.h"
#include "network/common/ClientSaveData.h"
#include <filesystem>

using namespace Pallidor::Common;
namespace fs = std::filesystem;

class ServerCoreTest : public LoopbackFixture {
protected:
    void SetUp() override
    {
        startServer();
        worldFile = folder.path / "saves" / "world" / "savedata.dat";
        playerFile = folder.path / "saves" / "world" / "Ann" / "playerSave.dat";
        core->getWorld().addMap((folder.path / "saves" / "world").wstring(), true);
        ClientSaveData ann;
        ann.playerName = L"Ann";
        core->getPlayerStore().store(ann);
        core->setClock([this] { return now; });
    }
    void tickAt(double t)
    {
        now = t;
        core->tick();
    }
    bool savedSinceLastLook()
    {
        bool saved = fs::exists(worldFile);
        fs::remove(worldFile);
        return saved;
    }

    double now = 0.0;
    fs::path worldFile, playerFile;
};

TEST_F(ServerCoreTest, AutosavesAtOnceAndThenEvery120SecondsOutsideMatchMode)
{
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

TEST_F(ServerCoreTest, MatchModesNeverAutosaveButAFinalSaveStillWrites)
{
    for (int mode : {1, 2}) {
        {
            std::lock_guard<std::mutex> guard(core->getWorld().lock);
            core->getWorld().gameMode = mode;
        }
        tickAt(now + 0.016);
        tickAt(now + 500.0);
        EXPECT_FALSE(savedSinceLastLook()) << mode;
    }
    manager().setTime(1200.0f);
    core->shutdown(true);
    EXPECT_TRUE(fs::exists(worldFile));
    EXPECT_NEAR(core->getWorld().timeOfDay, 1200.0f, 0.01f);
    core->shutdown(true); // twice is harmless
}

TEST_F(ServerCoreTest, AClockThatJumpsBackOrIsInvalidAddsNoTime)
{
    tickAt(10.0);
    tickAt(5.0);
    core->update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(core->getTotalTime(), 10.0);
}
