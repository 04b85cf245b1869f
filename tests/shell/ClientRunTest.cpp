// The real client in a window, under the X server of the test run (Xvfb in
// CI) with the software rasteriser.
#include "support/TempFolder.h"
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {
constexpr const char* kTitle = "Vorrick - Halvane";
// Generous bounds: a sanitizer build on llvmpipe starts slowly on two cores.
constexpr double kStartSeconds = 180.0;

class Client {
public:
    // withoutDisplay: as started from a console or over ssh without X;
    // soundDrivers: the sound library's drivers (none: no device at all).
    Client(const fs::path& folder, const fs::path& dataHome, bool withoutDisplay = false,
           const char* soundDrivers = nullptr) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            setenv("VORRICK_NO_MESSAGE_BOX", "1", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            if (withoutDisplay)
                for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
                    unsetenv(name);
            if (soundDrivers)
                setenv("ALSOFT_DRIVERS", soundDrivers, 1);
            execl(VORRICK_CLIENT, VORRICK_CLIENT, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Client() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }

    // Reads the client's log until the text appears (true), the client
    // closes its output or the bound passes; tick runs between reads.
    bool waitFor(const std::string& text, double seconds, const std::function<void()>& tick = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (log.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(100))
                return log.find(text) != std::string::npos;
            if (tick)
                tick();
        }
        return true;
    }
    // Reads the log until the condition holds (checked between reads).
    bool waitUntil(const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(100))
                return false;
        }
        return true;
    }
    // The exit code, or -1 when the client did not end within the bound.
    int waitExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (readSome(100) && std::chrono::steady_clock::now() < deadline) {
        }
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            poll(nullptr, 0, 50);
        }
    }

    pid_t pid = -1;
    int out = -1;
    bool exited = false;
    std::string log;

private:
    // False once the output is closed.
    bool readSome(int milliseconds) {
        pollfd p{out, POLLIN, 0};
        const int r = poll(&p, 1, milliseconds);
        if (r <= 0)
            return r == 0 || errno == EINTR;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        log.append(buffer, static_cast<size_t>(n));
        return true;
    }
};

Window findWindow(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name) == kTitle;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findWindow(d, children[i]);
        if (children)
            XFree(children);
    }
    return found;
}

// Whether the window shows anything but black.
bool windowShowsSomething(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return false;
    XImage* image =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool lit = false;
    for (int y = 0; y < a.height && !lit; y += 3)
        for (int x = 0; x < a.width && !lit; x += 3)
            lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

void requestClose(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// A run folder with a copy of the built Assets/.
fs::path makeRunFolder(const TempFolder& folder) {
    const fs::path run = folder.path / "run";
    fs::create_directories(run);
    fs::copy(fs::path(VORRICK_RUN_DIR) / "Assets", run / "Assets", fs::copy_options::recursive);
    return run;
}

// Tests that need the X server of the run; skipped without one.
class ClientRunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
        XSetErrorHandler(ignoreXErrors);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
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

    Window window = 0;
    bool shown = false;
    const bool menu = client.waitFor("Now entering game state: Menu", 120.0, [&] {
        if (!window)
            window = findWindow(display, DefaultRootWindow(display));
        if (window && !shown)
            shown = windowShowsSomething(display, window);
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
    EXPECT_TRUE(fs::exists(run / "Config" / "user_config.txt"));
    // Silent, with one line of the sound system saying why (its priority
    // also raises the message box, which a headless run echoes as "[Vorrick] ...").
    size_t soundLines = 0;
    for (size_t at = client.log.find("\n[SoundSystem,"); at != std::string::npos;
         at = client.log.find("\n[SoundSystem,", at + 1))
        ++soundLines;
    EXPECT_EQ(soundLines, 1u) << client.log;
    EXPECT_NE(client.log.find("Failed to create the direct sound device! Error Code: "), std::string::npos);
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

TEST_F(ClientRunWindow, SkipMenuStartsInThePlayingState) {
    TempFolder folder;
    const fs::path run = makeRunFolder(folder);
    std::ofstream(run / "skipmenu.txt") << "";
    Client client(run, folder.path / "data");
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(client.waitFor("Now entering game state: Playing", kStartSeconds)) << client.log;
    EXPECT_EQ(client.log.find("Now entering game state: Intro"), std::string::npos);
    Window window = 0;
    client.waitUntil([&] { return (window = findWindow(display, DefaultRootWindow(display))) != 0; }, 60.0);
    ASSERT_NE(window, 0u);
    requestClose(display, window);
    EXPECT_EQ(client.waitExit(120.0), 0) << client.log;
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
    EXPECT_TRUE(fs::exists(run / "Config" / "user_config.txt")) << "the shutdown order ran";
}

namespace {

// Synthetic input from xdotool, run beside the client while its log is read
// (the client must not block on a full pipe while a key is held).
bool haveXdotool() {
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

void startInput(const std::string& commands, const fs::path& done) {
    const std::string line = "(xdotool " + commands + "; touch '" + done.string() + "') > /dev/null 2>&1 &";
    ASSERT_EQ(std::system(line.c_str()), 0);
}

// The screen as a picture kept beside the test's build folder.
void keepScreenshot(const std::string& name) {
    const fs::path dir = fs::current_path() / "artefacts";
    fs::create_directories(dir);
    const std::string line = "import -window root '" + (dir / name).string() + "' > /dev/null 2>&1";
    if (std::system(line.c_str()) != 0)
        std::fprintf(stderr, "no screenshot %s (ImageMagick's import)\n", name.c_str());
}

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
        std::error_code ec;
        savedOnEntry = fs::file_size(world, ec);
        ASSERT_FALSE(ec) << world;
        Window window = findWindow(display, DefaultRootWindow(display));
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(windowShowsSomething(display, window));
        keepScreenshot("playing_1_entered.png");

        // Two seconds forward, then look down at the ground and dig.
        const std::string id = std::to_string(window);
        const fs::path walked = folder.path / "walked";
        startInput("windowfocus " + id + " sleep 1 keydown w sleep 2 keyup w sleep 1", walked);
        ASSERT_TRUE(client.waitUntil([&] { return fs::exists(walked); }, 120.0));
        keepScreenshot("playing_2_walked.png");
        const fs::path dug = folder.path / "dug";
        // A frame of this build may take a second: the look settles before
        // the button goes down, and the button is held over several frames.
        startInput(
            "windowfocus " + id + " mousemove --window " + id +
                " 700 400 sleep 1 mousemove_relative -- 0 80 sleep 0.5 mousemove_relative -- 0 80 sleep 6 mousedown 1 "
                "sleep 2.5 mouseup 1 sleep 4",
            dug);
        ASSERT_TRUE(client.waitUntil([&] { return fs::exists(dug); }, 120.0));
        keepScreenshot("playing_3_dug.png");
        EXPECT_TRUE(windowShowsSomething(display, window));

        requestClose(display, window);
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
    Window window = findWindow(display, DefaultRootWindow(display));
    ASSERT_NE(window, 0u);
    keepScreenshot("playing_4_again.png");
    requestClose(display, window);
    EXPECT_EQ(again.waitExit(180.0), 0) << again.log;
}
