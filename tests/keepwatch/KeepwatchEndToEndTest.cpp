#include "support/TempFolder.h"
#include "server/RawClient.h"

#include <boost/asio.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A TCP port on every address whose UDP neighbour is free as well.
int freePortPair() {
    namespace ip = boost::asio::ip;
    boost::asio::io_context io;
    for (int attempt = 0; attempt < 50; ++attempt) {
        ip::tcp::acceptor tcp(io, ip::tcp::endpoint(ip::address_v4::any(), 0));
        int port = tcp.local_endpoint().port();
        if (port >= 65535)
            continue;
        ip::udp::socket udp(io, ip::udp::v4());
        boost::system::error_code ec;
        udp.bind(ip::udp::endpoint(ip::address_v4::any(), static_cast<unsigned short>(port + 1)), ec);
        if (!ec)
            return port;
    }
    return 0;
}

// Polls until the condition holds; false once a generous deadline passes.
bool pollUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The program in a detached tmux session on a server of its own.
class TmuxSession {
public:
    TmuxSession(const fs::path& folder, const std::string& program) {
        conf = (folder / "tmux.conf").string();
        std::ofstream(conf) << "set -g default-terminal screen\nset -g status off\n";
        pidFile = folder / "keepwatch.pid";
        statusFile = folder / "keepwatch.status";
        tmux = "tmux -L keepwatch_e2e_" + std::to_string(getpid()) + " -f " + shellQuoted(conf);
        std::string home = (folder / "home").string();
        ok = std::system((tmux + " new-session -d -s kw -x 120 -y 36 -c " + shellQuoted(folder.string()) +
                          " -e XDG_DATA_HOME=" + shellQuoted(home) + " sh -c " + shellQuoted(kWrapper) + " " +
                          shellQuoted(program))
                             .c_str()) == 0;
    }
    ~TmuxSession() { std::system((tmux + " kill-server >/dev/null 2>&1").c_str()); }

    // The program's own exit status, kept by the wrapper shell (tmux's
    // record of a pane's status is not reliable for a program that exits
    // at once after a signal).
    static constexpr const char* kWrapper =
        "\"$0\" </dev/tty & echo $! > keepwatch.pid; wait $!; echo $? > keepwatch.status";

    int programPid() const {
        std::string text;
        if (!waitForFile(pidFile, text))
            return 0;
        return std::atoi(text.c_str());
    }
    std::optional<std::string> exitStatus() const {
        std::string text;
        if (!waitForFile(statusFile, text))
            return std::nullopt;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::string screen() const { return run(tmux + " capture-pane -p -t kw"); }
    void keys(const std::string& k) const { std::system((tmux + " send-keys -t kw " + k).c_str()); }

    bool waitFor(const std::function<bool(const std::string&)>& condition) const {
        return pollUntil([&] { return condition(screen()); });
    }
    static bool waitForFile(const fs::path& file, std::string& text) {
        return pollUntil([&] {
            std::ifstream in(file);
            return std::getline(in, text) && !text.empty();
        });
    }
    bool waitForText(const std::string& text) const {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    bool ok = false;
    std::string tmux;
    fs::path pidFile, statusFile;
    std::string conf;
};

// Whether a row of the player pane (the left edge of the screen) shows the name.
bool playerPaneShows(const std::string& screen, const std::string& name) {
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(name);
        if (at != std::string::npos && at < 12)
            return true;
    }
    return false;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
// A server folder as scripts/run.sh lays it out (the content beside it, the
// settings on a free port pair); the port, or 0 when none is free.
int layServerFolder(const fs::path& folder) {
    const int port = freePortPair();
    if (port == 0)
        return 0;
    fs::create_directories(folder / "Config");
    fs::create_directory_symlink(VORRICK_SOURCE_DIR "/Assets", folder / "Assets");
    std::ofstream(folder / "Config/dedicated_server.txt")
        << "Dedicated Server Config\n{\n\ttcpPort = " << port << "\n}\n";
    return port;
}
}  // namespace

// A server folder with Keepwatch's window open on it in tmux.
class KeepwatchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
        port = layServerFolder(folder.path);
        ASSERT_NE(port, 0);
    }
    // The window's banner, then F2 and the running line.
    void startServer(TmuxSession& session) {
        ASSERT_TRUE(session.ok);
        ASSERT_TRUE(session.waitForText("Vorrick Dedicated Server, Version 0.5.3918")) << session.screen();
        session.keys("F2");
        ASSERT_TRUE(session.waitForText("*** THE SERVER IS RUNNING ***")) << session.screen();
    }

    TempFolder folder;
    int port = 0;
};

TEST_F(KeepwatchEndToEnd, OperatorSession) {
    TmuxSession session(folder.path, KEEPWATCH_PROGRAM);
    startServer(session);
    if (HasFatalFailure())
        return;

    RawClient client(port);
    ASSERT_NE(client.join(L"Tester"), 0);
    ASSERT_TRUE(session.waitFor([](const std::string& s) { return playerPaneShows(s, "Tester"); })) << session.screen();

    session.keys("Down");
    session.keys("F4");
    EXPECT_TRUE(client.closedByServer(30.0));
    ASSERT_TRUE(session.waitFor([](const std::string& s) { return !playerPaneShows(s, "Tester"); }))
        << session.screen();

    session.keys("F3");
    ASSERT_TRUE(session.waitForText("****   DEDICATED SERVER END  ****")) << session.screen();
    EXPECT_TRUE(fs::exists(folder.path / "home/Halvane/Vorrick/Saves/Server World 1/savedata.dat"));

    // A running server ended by SIGTERM goes through the Stop steps and exits 0.
    session.keys("F2");
    ASSERT_TRUE(session.waitFor([](const std::string& s) {
        return s.find("DEDICATED SERVER END") == std::string::npos &&
               s.find("*** THE SERVER IS RUNNING ***") != std::string::npos;
    })) << session.screen();
    int pid = session.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto status = session.exitStatus();
    ASSERT_TRUE(status) << session.screen();
    EXPECT_EQ(*status, "0");

    std::ifstream logFile(folder.path / "ServerLog.txt");
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_EQ(count(log.str(), "****   DEDICATED SERVER END  ****"), 2u);
    EXPECT_NE(log.str().find("Tester has connected!"), std::string::npos);
}

// Escape closes the window as F10 does: the Stop steps run first.
TEST_F(KeepwatchEndToEnd, EscapeStopsTheServerAndCloses) {
    TmuxSession session(folder.path, KEEPWATCH_PROGRAM);
    startServer(session);
    if (HasFatalFailure())
        return;
    session.keys("Escape");
    auto status = session.exitStatus();
    ASSERT_TRUE(status) << session.screen();
    EXPECT_EQ(*status, "0");
    std::ifstream logFile(folder.path / "ServerLog.txt");
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_EQ(count(log.str(), "****   DEDICATED SERVER END  ****"), 1u);
    // The stop banner and the blank rows after it, as the window showed them.
    EXPECT_NE(log.str().find("] *** THE SERVER IS STOPPING ***\n\n\n["), std::string::npos) << log.str();
    EXPECT_FALSE(fs::exists(folder.path / "Config" / "user_config.txt"))
        << "a client's settings in the server's folder";
}
