/*
 * Drives PlayingFrame and its LoadingGate with a fake set of steps that records what was called. A
 * world goes from its start through a short hold, loading by cell count and a grace delay to being
 * entered, and after that each frame runs the full list of steps. The tests set the answers the
 * frame asks for, run it with a scaled time step and a separate clock, and compare the recorded
 * names, because the order of the steps is the contract.
 */
#include "app/states/IPlayingFrameSteps.h"
#include "app/session/LoadingGate.h"
#include "app/states/PlayingFrame.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <string>
#include <vector>

namespace {

// Records the steps of each frame by name.
struct RecordingSteps : IPlayingFrameSteps {
    // Steps that do work add their name here. The questions, such as isSessionActive or
    // quitResult, leave no entry.
    std::vector<std::string> calls;
    bool active = true;
    // Cleared by the first read, so one request starts one world.
    bool seed = false;
    int cells = 0;
    bool complete = false;
    bool closed = false;
    int quit = 0;
    double minutes = 5.0;
    std::vector<double> shown;

    void processUI() override { calls.push_back("ui"); }
    bool isSessionActive() override { return active; }
    bool takeSeedPending() override { return std::exchange(seed, false); }
    void startWorld() override { calls.push_back("startWorld"); }
    void updateTerrain() override { calls.push_back("terrain"); }
    void loadingState(int& c, bool& done) override {
        c = cells;
        done = complete;
    }
    void showLoading(double p) override {
        calls.push_back("loading");
        shown.push_back(p);
    }
    void enterWorld() override { calls.push_back("enterWorld"); }
    void storeCameraOrientation() override { calls.push_back("storeOrientation"); }
    void updatePhysics(double) override { calls.push_back("physics"); }
    void updateCamera(double) override { calls.push_back("camera"); }
    void updateWorld(double) override { calls.push_back("world"); }
    void updateSound() override { calls.push_back("sound"); }
    void updateCrafting() override { calls.push_back("crafting"); }
    void updateInput() override { calls.push_back("input"); }
    void saveWorld() override { calls.push_back("save"); }
    double autoSaveMinutes() override { return minutes; }
    void checkCameraOrientation() override { calls.push_back("checkOrientation"); }
    void exchangeWithWorld(double) override { calls.push_back("network"); }
    void updateStatusBars() override { calls.push_back("statusBars"); }
    bool connectionClosed() override { return closed; }
    void onConnectionClosed() override { calls.push_back("disconnect"); }
    void sendPlayerUpdate(double) override { calls.push_back("sendUpdate"); }
    int quitResult() override { return quit; }

    // Hands over the record and empties it, so each check sees just the frames run since the last
    // take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(LoadingGate, WaitsForTheCellsThenTheGraceDelay) {
    LoadingGate gate;
    // 125 cells fill the bar: 50 give 0.4, and 200 are held at 1.
    EXPECT_DOUBLE_EQ(gate.update(50, false, 0.1), 50.0 / 125.0);
    EXPECT_DOUBLE_EQ(gate.update(200, false, 0.1), 1.0) << "the bar never passes full";
    EXPECT_TRUE(gate.isCountingDown()) << "the frame that reaches full starts the delay";
    EXPECT_FALSE(gate.isReady());
    // The delay is 1.5 s: this step uses 1.0 and the last one the remaining 0.5.
    gate.update(125, false, 1.0);
    EXPECT_FALSE(gate.isReady()) << "0.5 s of the delay left";
    gate.update(125, false, 0.0);
    EXPECT_FALSE(gate.isReady()) << "time scale 0 holds the delay";
    gate.update(125, false, 0.5);
    EXPECT_TRUE(gate.isReady());

    gate.reset();
    EXPECT_FALSE(gate.isReady());
    gate.update(3, true, 0.0);  // the terrain's own "first load complete"
    EXPECT_TRUE(gate.isCountingDown());
}

TEST(PlayingFrame, RunsTheWorldLifeCycleInOrder) {
    RecordingSteps steps;
    PlayingFrame frame;
    // The clock for autosaves is separate from dt, the scaled step used by the hold and the grace
    // delay. Both are needed, as the autosave check below moves the clock by 301 s with dt still
    // at 0.25.
    double now = 100.0;
    const double dt = 0.25;

    steps.active = false;
    frame.run(steps, dt, now);
    EXPECT_EQ(steps.take(), (Calls{"ui"})) << "no session: the interface only";

    steps.active = true;
    steps.seed = true;
    frame.run(steps, dt, now);
    EXPECT_EQ(steps.take(), (Calls{"ui", "startWorld", "terrain"})) << "a new world is held first";
    // The hold: 1 s of scaled time, the terrain still inserting.
    for (int i = 0; i < 3; ++i)
        frame.run(steps, dt, now += dt);
    EXPECT_EQ(steps.take(), (Calls{"ui", "terrain", "ui", "terrain", "ui", "terrain"}));
    // The frame that started the world counts as well: 4 x 0.25 = 1. Quarters are exact in binary,
    // so the timer can be compared with zero.
    EXPECT_DOUBLE_EQ(frame.getHoldTimer(), 0.0);

    steps.cells = 125;
    frame.run(steps, dt, now += dt);
    EXPECT_EQ(steps.take(), (Calls{"ui", "terrain", "loading"}));
    // 1.5 s of grace at 0.25 s a frame: six frames.
    for (int i = 0; i < 6; ++i)
        frame.run(steps, dt, now += dt);
    EXPECT_TRUE(frame.isWorldReady());
    EXPECT_FALSE(frame.isWorldEntered());
    steps.take();

    // Being ready and being entered are one frame apart. This frame calls enterWorld and goes
    // straight on with all the other steps.
    frame.run(steps, dt, now += dt);
    const Calls full{"ui",    "terrain",  "enterWorld", "storeOrientation", "physics", "camera",     "world",
                     "sound", "crafting", "input",      "checkOrientation", "network", "statusBars", "sendUpdate"};
    EXPECT_EQ(steps.take(), full);
    // Five minutes are 300 s, counted from the frame that entered the world.
    EXPECT_DOUBLE_EQ(frame.getNextAutosave(), now + 300.0);

    // Autosave when due, the lost link instead of the update, and the save on quit.
    steps.closed = true;
    steps.quit = 1;
    // 301 s later the autosave is due, and the frame returns the quit result.
    EXPECT_EQ(frame.run(steps, dt, now += 301.0), 1);
    Calls last = steps.take();
    EXPECT_EQ(std::count(last.begin(), last.end(), "save"), 2);
    // Without enterWorld the steps up to input fill places 0 to 8, so the autosave stands at 9.
    // The second save is the one for quitting and comes after everything else.
    EXPECT_EQ(last[9], "save") << "the autosave after input";
    EXPECT_EQ(last.end()[-2], "disconnect");
    EXPECT_EQ(last.back(), "save");

    // New world data during the session goes round again.
    steps.closed = false;
    steps.quit = 0;
    steps.seed = true;
    frame.run(steps, dt, now += dt);
    EXPECT_EQ(steps.take(), (Calls{"ui", "startWorld", "terrain"}));
    EXPECT_FALSE(frame.isWorldEntered());
    EXPECT_FALSE(frame.isWorldReady());
}

TEST(PlayingFrame, AnAutosaveTimeOfZeroSavesEveryFrameTheClockMoves) {
    RecordingSteps steps;
    steps.minutes = 0.0;
    steps.cells = 125;
    PlayingFrame frame;
    double now = 0.0;
    // The limit of 40 frames ends the loop if the world is never entered; the grace delay alone
    // takes about 15 frames of 0.1 s.
    for (int i = 0; i < 40 && !frame.isWorldEntered(); ++i)
        frame.run(steps, 0.1, now += 0.1);
    ASSERT_TRUE(frame.isWorldEntered());
    steps.take();
    // The clock moves for the first of these frames and stands still for the second. With an
    // interval of 0 the next save is due at the time of the last one, so only a later time may
    // trigger it: one save, not two.
    frame.run(steps, 0.1, now += 0.1);
    frame.run(steps, 0.0, now);
    Calls calls = steps.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "save"), 1);
}
