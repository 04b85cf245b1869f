#pragma once
// Drives the real client in its window on an X server of the test's own
// (Xvfb): starts it in a run folder, reads its log, finds its window,
// sends it mouse and keys through xdotool and looks at what it shows.
#include "support/OwnDisplay.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace driver {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Vorrick - Halvane";
// Generous bounds: a sanitizer build on llvmpipe starts slowly on two cores.
constexpr double kStartSeconds = 180.0;
// How long the client may take to answer an input: a frame of that build on
// a loaded two-core machine can take seconds, and a few frames pass before
// what the input did is on the screen or in the log.
constexpr double kAnswerSeconds = 60.0;

// The client as a child process with its output read into `log`.
class Client {
public:
    // withoutDisplay: as started from a console or over ssh without X;
    // soundDrivers: the sound library's drivers ("none": no device at all;
    // null leaves the environment's choice).
    Client(const fs::path& folder, const fs::path& dataHome, bool withoutDisplay = false,
           const char* soundDrivers = "none") {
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
            // As many rasteriser threads as the test may use cores, not
            // as the machine has.
            cpu_set_t cores;
            if (!std::getenv("LP_NUM_THREADS") && sched_getaffinity(0, sizeof(cores), &cores) == 0)
                setenv("LP_NUM_THREADS", std::to_string(std::max(1, CPU_COUNT(&cores))).c_str(), 1);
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
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Reads the log until the text appears after `from` (true), the output
    // closes or the bound passes; tick runs between reads.
    bool waitFor(const std::string& text, double seconds, size_t from = 0, const std::function<void()>& tick = {}) {
        return waitUntil(
            [&] {
                if (tick)
                    tick();
                return log.find(text, std::min(from, log.size())) != std::string::npos;
            },
            seconds);
    }
    // The condition is looked at about ten times a second, the output read
    // in between: many look at the window, and a shot costs the test and
    // the X server a copy of it.
    bool waitUntil(const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !readFor(100))
                return done();
        }
        return true;
    }
    // Whether the client has ended (its code then in `exitCode`).
    bool hasExited() {
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited;
    }
    // The exit code, or -1 when the client did not end within the bound.
    int waitExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (readSome(100) && std::chrono::steady_clock::now() < deadline) {
        }
        for (;;) {
            if (hasExited())
                return exitCode;
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            poll(nullptr, 0, 50);
        }
    }

    pid_t pid = -1;
    int out = -1;
    bool exited = false;
    int exitCode = -1;
    std::string log;

private:
    // Reads for the time given; false once the output is closed.
    bool readFor(int milliseconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            if (!readSome(int(left.count())))
                return false;
        }
    }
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

// The process that made a window, as the window says (0 when it does not).
inline pid_t windowPid(Display* d, Window w) {
    const Atom property = XInternAtom(d, "_NET_WM_PID", True);
    if (property == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 32 && count == 1)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The game's window; of the process `owner` when that is given (two clients
// at once have windows of one title).
inline Window findWindow(Display* d, Window w, pid_t owner = 0) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name) == kTitle && (owner <= 0 || windowPid(d, w) == owner);
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findWindow(d, children[i], owner);
        if (children)
            XFree(children);
    }
    return found;
}

// What the window shows, as 0xRRGGBB pixels.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    struct Stats {
        double mean[3] = {0, 0, 0};
        double spread = 0.0;  // standard deviation of the brightness
    };
    struct Rect {
        int x, y, w, h;
    };
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    Stats stats(Rect r) const {
        Stats s;
        double sum = 0, sumSq = 0;
        long n = 0;
        for (int y = std::max(0, r.y); y < std::min(height, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(width, r.x + r.w); ++x) {
                const uint32_t p = at(x, y);
                const double c[3] = {double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255)};
                for (int i = 0; i < 3; ++i)
                    s.mean[i] += c[i];
                const double l = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
                sum += l;
                sumSq += l * l;
                ++n;
            }
        if (n == 0)
            return s;
        for (double& m : s.mean)
            m /= double(n);
        const double mean = sum / double(n);
        s.spread = std::sqrt(std::max(0.0, sumSq / double(n) - mean * mean));
        return s;
    }
    // How far two regions' mean colours lie apart (0 to 441).
    double difference(Rect a, Rect b) const {
        const Stats sa = stats(a), sb = stats(b);
        double d = 0;
        for (int i = 0; i < 3; ++i)
            d += (sa.mean[i] - sb.mean[i]) * (sa.mean[i] - sb.mean[i]);
        return std::sqrt(d);
    }
    // Whether anything but black was drawn (every third pixel looked at).
    bool showsSomething() const {
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
                if (at(x, y) != 0)
                    return true;
        return false;
    }
    // Pixels that are brighter than the threshold in every channel's sum.
    long brightPixels(Rect r, int threshold) const {
        long n = 0;
        for (int y = std::max(0, r.y); y < std::min(height, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(width, r.x + r.w); ++x) {
                const uint32_t p = at(x, y);
                n += int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255) > threshold;
            }
        return n;
    }
};

inline Shot capture(Display* d, Window w) {
    Shot shot;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return shot;
    XImage* image =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(size_t(a.width) * size_t(a.height));
    // Xvfb's 24-bit screen: 0x00RRGGBB words, read by rows (a pixel at a
    // time through Xlib costs more than the copy itself).
    const bool words = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && image->bits_per_pixel == 32 &&
                       image->byte_order == LSBFirst &&
                       image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                       image->bytes_per_line >= a.width * 4;
    for (int y = 0; y < a.height; ++y) {
        uint32_t* row = shot.pixels.data() + size_t(y) * size_t(a.width);
        if (words) {
            std::memcpy(row, image->data + size_t(y) * size_t(image->bytes_per_line), size_t(a.width) * 4);
            for (int x = 0; x < a.width; ++x)
                row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < a.width; ++x)
                row[x] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return shot;
}

inline void requestClose(Display* d, Window w) {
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

inline int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

inline bool haveXdotool() {
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

// The client's window in the tests, smaller than its default: every check
// looks at regions scaled from the design space, and the software
// rasteriser's work grows with the pixels.
constexpr int kWindowWidth = 1280, kWindowHeight = 720;

// The client's settings in a run folder, the test's own keys over those of
// every test: the window above, and the nearest view distance (the tests
// play within a few steps; each cell further builds many more under the
// sanitizers).
inline void writeSettings(const fs::path& run, std::map<std::string, std::string> keys = {}) {
    keys.emplace("windowWidth", std::to_string(kWindowWidth));
    keys.emplace("windowHeight", std::to_string(kWindowHeight));
    keys.emplace("viewDistance", "3");
    fs::create_directories(run / "Config");
    std::ofstream out(run / "Config" / "user_config.txt");
    out << "GameConfig\n{\n";
    for (const auto& [key, value] : keys)
        out << '\t' << key << " = " << value << '\n';
    out << "}\n";
}

// A run folder with a copy of the built Assets/ and the tests' settings.
inline fs::path makeRunFolder(const TempFolder& folder) {
    const fs::path run = folder.path / "run";
    fs::create_directories(run);
    fs::copy(fs::path(VORRICK_RUN_DIR) / "Assets", run / "Assets", fs::copy_options::recursive);
    writeSettings(run);
    return run;
}

// Whether the client wrote its settings back (every key, the defaults too).
inline bool settingsWritten(const fs::path& run) {
    std::ifstream in(run / "Config" / "user_config.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("soundVolume = ") != std::string::npos;
}

// The window as the player sees it: points in the 1920 by 1080 design
// space of the interface, scaled to the window's size.
class Player {
public:
    Player(Display* d, Client& client) : display(d), client(client) {}

    bool findWindow(double seconds) {
        client.waitUntil(
            [&] {
                return (window = driver::findWindow(display, DefaultRootWindow(display),
                                                    ownWindowOnly ? client.pid : 0)) != 0;
            },
            seconds);
        if (!window)
            return false;
        XWindowAttributes a;
        XGetWindowAttributes(display, window, &a);
        sx = a.width / 1920.0;
        sy = a.height / 1080.0;
        return true;
    }
    int px(double x) const { return int(x * sx); }
    int py(double y) const { return int(y * sy); }
    Shot::Rect rect(double x, double y, double w, double h) const { return {px(x), py(y), px(w), py(h)}; }

    // Runs xdotool commands against the window and waits (reading the log,
    // so the client never blocks on a full pipe) until they are done.
    bool input(const std::string& commands, double seconds = 2 * kAnswerSeconds) {
        const fs::path done =
            fs::temp_directory_path() / ("vorrick_xdo_" + std::to_string(getpid()) + "_" + std::to_string(++inputs));
        const std::string line = "(xdotool windowfocus " + std::to_string(window) + " " + commands + "; touch '" +
                                 done.string() + "') > /dev/null 2>&1 &";
        if (std::system(line.c_str()) != 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool finished = client.waitUntil([&] { return fs::exists(done); }, seconds);
        // The client may have closed its output (it ended): xdotool still finishes.
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            poll(nullptr, 0, 100);
            finished = fs::exists(done);
        }
        std::error_code ec;
        fs::remove(done, ec);
        return finished;
    }
    // A left click at a design-space point; the pause lets a slow frame see
    // the mouse over the widget before the button goes down.
    // A press and its release in one frame would not count: the button is
    // held over several of a slow build's frames.
    // The mouse comes from a spot beside the point, so the widget sees it
    // arrive even when it was already there.
    bool click(double x, double y) {
        const std::string id = std::to_string(window);
        const std::string beside = std::to_string(px(x) + 4) + " " + std::to_string(py(y) + 4);
        const std::string at = std::to_string(px(x)) + " " + std::to_string(py(y));
        return input("mousemove --window " + id + " " + beside + " sleep 1 mousemove --window " + id + " " + at +
                     " sleep 1.5 mousedown 1 sleep 1.5 mouseup 1 sleep 1");
    }
    // Clicks again (at most `tries` times) until the condition holds.
    bool clickUntil(double x, double y, const std::function<bool()>& done, double seconds, int tries = 3) {
        for (int i = 0; i < tries; ++i) {
            // Away first: what the mouse was over lets it go.
            if (i > 0 && !input("mousemove --window " + std::to_string(window) + " 5 " + std::to_string(py(1075)) +
                                " sleep 1.5"))
                return false;
            if (!click(x, y))
                return false;
            if (client.waitUntil(done, seconds))
                return true;
        }
        return false;
    }
    // Last in the chain: xdotool's type takes every word after it as text.
    bool type(const std::string& text) { return input("type --delay 400 '" + text + "'"); }
    bool key(const std::string& name) { return input("keydown " + name + " sleep 4 keyup " + name + " sleep 1"); }

    Shot shot() const { return capture(display, window); }
    // Waits until what the window shows has the property; the last shot
    // stays in `out`. A shot taken while a frame is presented may be half
    // old, so properties are waited for, never read from one shot.
    bool waitForShot(const std::function<bool(const Shot&)>& property, double seconds, Shot& out) {
        return client.waitUntil(
            [&] {
                out = shot();
                return out.width > 0 && property(out);
            },
            seconds);
    }
    // Waits until the picture in a region changes from what it was.
    bool waitForChange(Shot::Rect region, const Shot& before, double seconds, double by = 12.0) {
        Shot now;
        return client.waitUntil(
            [&] {
                now = shot();
                return now.width == before.width && differenceBetween(before, now, region) > by;
            },
            seconds);
    }
    // Keeps the screen beside the test's build folder.
    void keep(const std::string& name) const {
        const fs::path dir = fs::current_path() / "artefacts";
        fs::create_directories(dir);
        const std::string line =
            "import -window " + std::to_string(window) + " '" + (dir / name).string() + "' > /dev/null 2>&1";
        if (std::system(line.c_str()) != 0)
            std::fprintf(stderr, "no screenshot %s (ImageMagick's import)\n", name.c_str());
    }

    static double differenceBetween(const Shot& a, const Shot& b, Shot::Rect r) {
        const Shot::Stats sa = a.stats(r), sb = b.stats(r);
        double d = 0;
        for (int i = 0; i < 3; ++i)
            d += (sa.mean[i] - sb.mean[i]) * (sa.mean[i] - sb.mean[i]);
        return std::sqrt(d) + std::abs(sa.spread - sb.spread);
    }

    Display* display;
    Client& client;
    // With another client on the screen: the window of this one's process.
    bool ownWindowOnly = false;
    Window window = 0;
    double sx = 1.0, sy = 1.0;

private:
    int inputs = 0;
};

// A test of the real client on an X server of its own: DISPLAY names it for
// the test and the programs it starts (the client, xdotool). Skipped without
// Xvfb, and without xdotool when it sends input.
class DisplayTest : public ::testing::Test {
protected:
    explicit DisplayTest(bool sendsInput = true) : sendsInput(sendsInput) {}
    void SetUp() override {
        if (!OwnDisplay::available())
            GTEST_SKIP() << "Xvfb is not installed";
        if (sendsInput && !haveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(server.start(kStartSeconds)) << "Xvfb did not start";
        if (const char* was = std::getenv("DISPLAY"))
            displayWas = was;
        setenv("DISPLAY", server.name.c_str(), 1);
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr) << "no connection to Xvfb on " << server.name;
        XSetErrorHandler(ignoreXErrors);
        // Keys are held over several of a slow build's frames. With the X
        // server's key repeat on, a held key arrives again every 40 ms after
        // the first 660: a toggle (the inventory, crafting) would flip as
        // often as the load stretched the hold. Off, a held key is one press.
        XKeyboardControl off;
        off.auto_repeat_mode = AutoRepeatModeOff;
        XChangeKeyboardControl(display, KBAutoRepeatMode, &off);
        XSync(display, False);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
        server.stop();
        if (displayWas)
            setenv("DISPLAY", displayWas->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    Display* display = nullptr;

private:
    bool sendsInput;
    OwnDisplay server;
    std::optional<std::string> displayWas;
};

// Places of the title screen and its dialogs in the design space.
namespace screens {
constexpr double kTabXs[5] = {196, 513, 826, 1153, 1470};
constexpr double kTabY = 20;
constexpr double kDialogX = 255, kDialogY = 240;
// Inside a tab, above its picture.
inline double tabX(int tab) {
    return kTabXs[tab] + 156;
}
// A tab's name under its picture.
inline Shot::Rect tabLabel(const Player& p, int tab) {
    return p.rect(kTabXs[tab] + 56, 106, 200, 30);
}
// The backdrop below the tabs, where nothing is written.
inline Shot::Rect backdrop(const Player& p) {
    return p.rect(60, 230, 120, 40);
}
// A dialog's first big button (its caption), and the point to click it.
inline Shot::Rect firstBigButton(const Player& p) {
    return p.rect(kDialogX + 64 + 60, kDialogY + 83 + 25, 228, 37);
}
constexpr double kFirstBigButtonX = kDialogX + 64 + 174, kFirstBigButtonY = kDialogY + 83 + 43;
// The first row of a dialog's list and one far below it.
inline Shot::Rect firstListRow(const Player& p) {
    return p.rect(kDialogX + 462 + 15, kDialogY + 50 + 50, 150, 24);
}
inline Shot::Rect emptyListRow(const Player& p) {
    return p.rect(kDialogX + 462 + 15, kDialogY + 50 + 200, 150, 24);
}
// Every tab's name drawn (the title screen's or the menu's behind a dialog).
inline bool showsTabNames(const Player& p, const Shot& s) {
    for (int tab = 0; tab < 5; ++tab)
        if (s.brightPixels(tabLabel(p, tab), 480) <= 20)
            return false;
    return true;
}
// The new-world dialog's name box: the first option row's, 200 wide, its
// centre 12 inside its right end.
constexpr double kNameBoxX = kDialogX + 462 + 786 + 100, kNameBoxY = kDialogY + 50 + 33 + 5 + 16;
inline Shot::Rect nameBox(const Player& p) {
    return p.rect(kNameBoxX - 100, kNameBoxY - 16, 200, 32);
}
// Clicks the name box (again, for a frame that missed it) until it has the
// focus: it turns green and its default text goes.
inline bool focusNameBox(Player& p) {
    return p.clickUntil(
        kNameBoxX, kNameBoxY,
        [&] {
            const Shot::Stats box = p.shot().stats(nameBox(p));
            return box.mean[1] > box.mean[0] + 4.0 && box.spread < 9.5;
        },
        kAnswerSeconds);
}
// Not blank, and every tab's name stands out from the backdrop.
inline void expectTitleScreen(const Player& p, const Shot& s) {
    EXPECT_GT(s.stats({0, 0, s.width, s.height}).spread, 10.0) << "a blank screen";
    for (int tab = 0; tab < 5; ++tab) {
        EXPECT_GT(s.brightPixels(tabLabel(p, tab), 480), 20) << "no name on tab " << tab;
        EXPECT_GT(s.difference(tabLabel(p, tab), backdrop(p)), 8.0) << "tab " << tab;
    }
}
// The client started and in the menu, its window found and every tab's
// name drawn on the title screen (the last shot in `shot`).
inline ::testing::AssertionResult reachTitle(Client& client, Player& p, Shot& shot) {
    if (client.pid <= 0)
        return ::testing::AssertionFailure() << "the client did not start";
    if (!client.waitFor("Now entering game state: Menu", kStartSeconds))
        return ::testing::AssertionFailure() << "no menu\n" << client.log;
    if (!p.findWindow(60.0))
        return ::testing::AssertionFailure() << "no window titled " << kTitle;
    if (!p.waitForShot([&](const Shot& s) { return showsTabNames(p, s); }, 60.0, shot))
        return ::testing::AssertionFailure() << "the title screen was not drawn";
    return ::testing::AssertionSuccess();
}
// Clicks a tab (again, for a frame that missed it) until the screen shows
// its dialog by the property.
inline bool openTab(Player& p, int tab, const std::function<bool(const Shot&)>& shows, Shot& shot) {
    return p.clickUntil(
        tabX(tab), kTabY,
        [&] {
            shot = p.shot();
            return shot.width > 0 && shows(shot);
        },
        kAnswerSeconds);
}
// How far a HUD region stands out from the world just above it.
inline double standsOut(const Shot& s, Shot::Rect hud) {
    Shot::Rect above = hud;
    above.y -= hud.h + hud.h / 2;
    return s.difference(hud, above) + std::abs(s.stats(hud).spread - s.stats(above).spread);
}

inline Shot::Rect hotBar(const Player& p) {
    return p.rect(528, 970, 864, 96);
}


// Keys held over several of a slow build's frames.
inline std::string press(const std::string& key) {
    return "keydown " + key + " sleep 1.5 keyup " + key + " sleep 1";
}
// A key held briefly: a text box that has the focus takes it once (where the
// X server repeats keys, a repeated Return would send the line at once).
inline std::string tap(const std::string& key) {
    return "keydown " + key + " sleep 0.4 keyup " + key + " sleep 1";
}

struct Point {
    double x = 0, y = 0, z = 0;
};

// The point of the last log line that starts with `key` after `from`.
inline bool pointAfter(const std::string& log, const std::string& key, size_t from, Point& out) {
    const size_t at = log.rfind(key);
    if (at == std::string::npos || at < from)
        return false;
    char comma = 0;
    return std::sscanf(log.c_str() + at + key.size(), "%lf %c %lf %c %lf", &out.x, &comma, &out.y, &comma, &out.z) ==
           5;
}

// Whether the client last logged its chat open (1) or closed (-1) after
// `from`; 0 when it logged neither.
inline int chatStateAfter(const std::string& log, size_t from) {
    const size_t open = log.rfind("The chat is open."), closed = log.rfind("The chat is closed.");
    const bool opened = open != std::string::npos && open >= from,
               shut = closed != std::string::npos && closed >= from;
    if (opened && (!shut || open > closed))
        return 1;
    return shut ? -1 : 0;
}

// A line typed into the playing HUD's chat and sent with Return: done once
// the client has logged it as typed (and its reply holding `reply`, when
// given) and the chat closed again. Each step waits for the client's log,
// not the picture: on a loaded machine a frame takes the keys seconds after
// they were sent, and a key sent before the box has the focus goes to the
// world, where it may walk the player away.
inline ::testing::AssertionResult command(Player& p, const std::string& line, const std::string& reply = {}) {
    Client& c = p.client;
    const size_t start = c.log.size();
    for (int attempt = 0; attempt < 3 && chatStateAfter(c.log, start) != 1; ++attempt) {
        if (!p.input(tap("Return")))
            return ::testing::AssertionFailure() << "xdotool did not press Return";
        c.waitUntil([&] { return chatStateAfter(c.log, start) == 1 || c.hasExited(); }, kAnswerSeconds);
    }
    if (chatStateAfter(c.log, start) != 1)
        return ::testing::AssertionFailure() << "the chat did not open for \"" << line << "\"\n" << c.log.substr(start);
    const size_t typedFrom = c.log.size();
    if (!p.type(line) || !p.input(tap("Return")))
        return ::testing::AssertionFailure() << "xdotool did not type \"" << line << "\"";
    const std::string typed = "Typed: ";
    size_t at = std::string::npos;
    if (!c.waitUntil(
            [&] {
                at = c.log.find(typed, typedFrom);
                return (at != std::string::npos && chatStateAfter(c.log, at) == -1) || c.hasExited();
            },
            kAnswerSeconds) ||
        at == std::string::npos)
        return ::testing::AssertionFailure() << "\"" << line << "\" was not sent and the chat closed\n"
                                             << c.log.substr(start);
    const size_t end = c.log.find('\n', at);
    const std::string took = c.log.substr(at + typed.size(), end - at - typed.size());
    if (took != line)
        return ::testing::AssertionFailure() << "typed \"" << line << "\", the chat took \"" << took << "\"";
    if (reply.empty())
        return ::testing::AssertionSuccess();
    // Its reply comes before the chat closes.
    const size_t replied = c.log.find("Reply: ", end), closed = c.log.find("The chat is closed.", end);
    if (replied == std::string::npos || replied > closed ||
        c.log.substr(replied, c.log.find('\n', replied) - replied).find(reply) == std::string::npos)
        return ::testing::AssertionFailure() << "\"" << line << "\" was not answered \"" << reply << "\"\n"
                                             << c.log.substr(at);
    return ::testing::AssertionSuccess();
}

// "Start Game" or "Load Game" of the open dialog: the lobby, then the world
// (a world of one's own is entered from the lobby at once) and where the
// player entered it.
inline ::testing::AssertionResult enterWorld(Client& client, Player& p, Point& at) {
    const size_t from = client.log.size();
    if (!p.clickUntil(
            kFirstBigButtonX, kFirstBigButtonY,
            [&] { return client.log.find("Now entering game state: Playing", from) != std::string::npos; },
            kAnswerSeconds))
        return ::testing::AssertionFailure() << "the playing state was not entered\n" << client.log.substr(from);
    if (!client.waitFor("Entered the world at (", kStartSeconds, from) ||
        !pointAfter(client.log, "Entered the world at (", from, at))
        return ::testing::AssertionFailure() << "the world was not entered\n" << client.log.substr(from);
    return ::testing::AssertionSuccess();
}

// The client's log beside the screens, however the test ends.
struct KeptLog {
    const Client& client;
    std::string name;
    ~KeptLog() {
        fs::create_directories("artefacts");
        FILE* out = std::fopen((fs::path("artefacts") / name).c_str(), "w");
        if (!out)
            return;
        std::fwrite(client.log.data(), 1, client.log.size(), out);
        std::fclose(out);
    }
};

}  // namespace screens

}  // namespace driver
