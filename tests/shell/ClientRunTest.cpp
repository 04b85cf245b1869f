// The real client in a window, on an X server of the test's own (Xvfb) with
// the software rasteriser.
#include <fstream>
#include <gtest/gtest.h>
// After gtest: Xlib's macros would rename its names.
#include "ClientDriver.h"

using namespace driver;

namespace {

// Tests on an X server of their own; skipped without Xvfb.
class ClientRunWindow : public DisplayTest {
protected:
    ClientRunWindow() : DisplayTest(false) {}
};
}

TEST_F(ClientRunWindow, StartsShowsTheIntroReachesTheMenuAndClosesCleanly) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    const fs::path data = folder.path / "data";

    // A driver list that names no real driver: no sound device at all.
    Client client(run, data, false, "none");
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(client.waitFor("Now entering game state: Intro", kStartSeconds)) << client.log;
    // The start-up says each step before it takes it, in its order.
    size_t step = 0;
    for (const char* line : {"-- Initializing Game Config...", "-- Initializing Game Commands...",
                             "-- Initializing Timer...", "Initializing Window...", "-- Initializing Font...",
                             "Initializing Caldrith Scripting Engine", "Initializing Content Manager..."}) {
        step = client.log.find(line, step);
        EXPECT_NE(step, std::string::npos) << line << "\n" << client.log;
        if (step == std::string::npos)
            break;
    }

    Window window = 0;
    bool shown = false;
    const bool menu = client.waitFor("Now entering game state: Menu", 120.0, 0, [&] {
        if (!window)
            window = findWindow(display, DefaultRootWindow(display));
        if (window && !shown)
            shown = capture(display, window).showsSomething();
    });
    ASSERT_TRUE(menu) << client.log;
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    EXPECT_TRUE(shown) << "the intro never drew anything but a cleared frame";

    {
        Client second(run, data);
        EXPECT_EQ(second.waitExit(kStartSeconds), 1) << second.log;
    }

    requestClose(display, window);
    EXPECT_EQ(client.waitExit(120.0), 0) << client.log;
    EXPECT_NE(client.log.find("Now leaving game state: Menu"), std::string::npos);
    EXPECT_TRUE(settingsWritten(run));
    // Silent, with one line of the sound system saying why (its priority
    // also raises the message box, which a headless run echoes as "[Vorrick] ...").
    size_t soundLines = 0;
    for (size_t at = client.log.find("\n[SoundSystem,"); at != std::string::npos;
         at = client.log.find("\n[SoundSystem,", at + 1))
        ++soundLines;
    EXPECT_EQ(soundLines, 1u) << client.log;
    EXPECT_NE(client.log.find("Failed to create the sound device "), std::string::npos) << client.log;
    EXPECT_EQ(client.log.find("direct sound"), std::string::npos) << "the device's own name, or none";
}

TEST(ClientRun, WithoutAnAssetsFolderItExitsNonzero) {
    TempFolder folder;
    const fs::path run = folder.path / "empty";
    fs::create_directories(run);
    Client client(run, folder.path / "data");
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(client.waitExit(kStartSeconds), 1) << client.log;
    EXPECT_NE(client.log.find("The game is missing an Assets folder.  Running from the wrong folder? Exiting."),
              std::string::npos)
        << client.log;
    EXPECT_FALSE(fs::exists(run / "Config"));
}

// SDL would fall back to its offscreen driver and the game would run unseen
// for ever; it stops and says why instead.
TEST(ClientRun, WithoutADisplayItExitsOneAndSaysWhy) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    Client client(run, folder.path / "data", true);
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(client.waitExit(kStartSeconds), 1) << client.log;
    EXPECT_NE(client.log.find("Failed to create the window: no display was found"), std::string::npos) << client.log;
    EXPECT_NE(client.log.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << client.log;
}

// Without the lighting shader as well: one Severe line names it, and the
// game goes on with what it has.
TEST_F(ClientRunWindow, SkipMenuStartsInThePlayingState) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    std::ofstream(run / "skipmenu.txt") << "";
    fs::remove(run / "Assets" / "Shaders" / "lighting.hlsl");
    Client client(run, folder.path / "data");
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(client.waitFor("Now entering game state: Playing", kStartSeconds)) << client.log;
    EXPECT_EQ(client.log.find("Now entering game state: Intro"), std::string::npos);
    Window window = 0;
    client.waitUntil([&] { return (window = findWindow(display, DefaultRootWindow(display))) != 0; }, 60.0);
    ASSERT_NE(window, 0u);
    requestClose(display, window);
    EXPECT_EQ(client.waitExit(120.0), 0) << client.log;
    // Every definition the world loaded found its loader.
    EXPECT_EQ(client.log.find("No object class is registered"), std::string::npos) << client.log;
    // At the start of a line: the echo of its message box starts "[Vorrick] ".
    const std::string missing = "\n[System, Severe]\tContent Shaders/lighting.hlsl (";
    const size_t named = client.log.find(missing);
    EXPECT_NE(named, std::string::npos) << client.log;
    EXPECT_EQ(client.log.find(missing, named + 1), std::string::npos) << "named once";
    EXPECT_NE(client.log.find("was not loaded: the file is missing."), std::string::npos) << client.log;
}

TEST_F(ClientRunWindow, AnEscapingExceptionIsLoggedWithABackTraceAndTheShutdownRuns) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    // A font file that is not one: the font table's reader throws during start-up.
    std::ofstream(run / "Assets" / "Fonts" / "FreeSans_10.spritefont", std::ios::trunc) << "not a font";
    Client client(run, folder.path / "data");
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(client.waitExit(kStartSeconds), 1) << client.log;
    EXPECT_NE(client.log.find("Exception Occurred: Not a MakeSpriteFont output binary"), std::string::npos)
        << client.log;
    EXPECT_TRUE(fs::exists(run / "log.txt"));
    EXPECT_TRUE(settingsWritten(run)) << "the shutdown order ran";
}

namespace {

std::string enteredAt(const std::string& log) {
    const std::string key = "Entered the world at (";
    const size_t at = log.rfind(key);
    if (at == std::string::npos)
        return {};
    return log.substr(at + key.size(), log.find(')', at) - at - key.size());
}

}  // namespace

TEST_F(ClientRunWindow, APlayerWalksLooksAroundAndStandsThereAfterARestart) {
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    const fs::path data = folder.path / "data";
    std::ofstream(run / "skipmenu.txt") << "";
    const fs::path world = data / "Halvane" / "Vorrick" / "Saves" / "Player" / "savedata.dat";

    std::string first;
    uintmax_t savedOnEntry = 0;
    {
        Client client(run, data, false, "none");
        ASSERT_GT(client.pid, 0);
        ASSERT_TRUE(client.waitFor("Entered the world at (", kStartSeconds)) << client.log;
        ASSERT_TRUE(client.waitUntil(
            [&] {
                return client.log.find("Success!", client.log.rfind("Entered the world at (")) != std::string::npos;
            },
            60.0))
            << "the world is saved on entry";
        first = enteredAt(client.log);
        EXPECT_EQ(client.log.find("was not loaded:"), std::string::npos) << "all the shipped content loads";
        std::error_code ec;
        savedOnEntry = fs::file_size(world, ec);
        ASSERT_FALSE(ec) << world;
        Player p(display, client);
        ASSERT_TRUE(p.findWindow(60.0));
        EXPECT_TRUE(p.shot().showsSomething());
        p.keep("playing_1_entered.png");

        // Two seconds forward, then look down at the ground and dig.
        ASSERT_TRUE(p.input("sleep 1 keydown w sleep 2 keyup w sleep 1"));
        p.keep("playing_2_walked.png");
        // The HUD's hot bar lies over the world: hiding the HUD (F1) changes
        // its region while the world just above it stays as it was. Cells
        // still arriving after the walk change the world too, so the HUD is
        // hidden and shown again until one hiding changed the hot bar's region
        // at least twice as much as the world's (a fault that moves the world
        // with the HUD never gets there).
        const Shot::Rect hotBar = screens::hotBar(p);
        Shot::Rect above = hotBar;
        above.y -= hotBar.h + hotBar.h / 2;
        const std::string f1 = "keydown F1 sleep 0.5 keyup F1 sleep 1";
        // Presses F1 until the hot bar's region changes from `from`.
        auto toggle = [&](const Shot& from, Shot& to) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (!p.input(f1))
                    return false;
                if (p.waitForChange(hotBar, from, kAnswerSeconds, 12.0)) {
                    to = p.shot();
                    return true;
                }
            }
            return false;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        double worldChange = 0, hudChange = 0;
        bool hudOnly = false, toggled = true;
        while (!hudOnly && toggled && std::chrono::steady_clock::now() < giveUp) {
            const Shot walked = p.shot();
            Shot bare, back;
            toggled = toggle(walked, bare);
            if (!toggled)
                break;
            worldChange = Player::differenceBetween(walked, bare, above);
            hudChange = Player::differenceBetween(walked, bare, hotBar);
            hudOnly = worldChange < hudChange / 2;
            if (hudOnly)
                p.keep("playing_2_no_hud.png");
            toggled = toggle(bare, back);
        }
        EXPECT_TRUE(toggled) << "F1 did not hide or show a hot bar";
        EXPECT_TRUE(hudOnly) << "the world changed with the HUD: " << worldChange << " against " << hudChange;
        // A frame of this build may take a second: the look settles before
        // the button goes down, and the button is held over several frames.
        const std::string id = std::to_string(p.window);
        ASSERT_TRUE(p.input("mousemove --window " + id +
                                " 700 400 sleep 1 mousemove_relative -- 0 80 sleep 0.5 mousemove_relative -- 0 80 "
                                "sleep 6 mousedown 1 sleep 2.5 mouseup 1 sleep 4",
                            120.0));
        p.keep("playing_3_dug.png");
        EXPECT_TRUE(p.shot().showsSomething());

        requestClose(display, p.window);
        EXPECT_EQ(client.waitExit(180.0), 0) << client.log;
    }
    // Whether the click hit the ground depends on how far the look had
    // turned in this build's slow frames; the dig itself is checked headless
    // (PlayingStateWorld), the picture is kept here.
    std::error_code ec;
    EXPECT_GE(fs::file_size(world, ec), savedOnEntry);

    Client again(run, data, false, "none");
    ASSERT_GT(again.pid, 0);
    ASSERT_TRUE(again.waitFor("Entered the world at (", kStartSeconds)) << again.log;
    EXPECT_NE(enteredAt(again.log), first) << "the player stands where it walked to";
    Player p(display, again);
    ASSERT_TRUE(p.findWindow(60.0));
    p.keep("playing_4_again.png");
    requestClose(display, p.window);
    EXPECT_EQ(again.waitExit(180.0), 0) << again.log;
}
