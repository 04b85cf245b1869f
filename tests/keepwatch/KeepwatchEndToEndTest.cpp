/*
 * Runs the server program in a tmux session and drives it as an operator would, with keys going in
 * and screen text coming back. A raw network client plays the part of a player. Both tests go
 * through startServer, then stop the server by different routes: F3, SIGTERM or Escape.
 * ServerLog.txt is read after the program has exited, when nothing more can be added to it.
 */
#include "keepwatch/KeepwatchWindow.h"
#include "server/RawClient.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace keepwatch_window;

namespace {
// Moves on one character after each match, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
}  // namespace

// A server folder with Keepwatch's window open on it in tmux.
class KeepwatchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running.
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

    // A missing log gives an empty string, which then fails the callers' checks.
    std::string serverLog() const {
        std::ifstream in(folder.path / "ServerLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder folder;
    int port = 0;
};

TEST_F(KeepwatchEndToEnd, OperatorSession) {
    TmuxSession session(folder.path, KEEPWATCH_PROGRAM);
    startServer(session);
    // A failed ASSERT inside startServer returns only from that helper, so the test has to stop
    // itself here.
    if (HasFatalFailure())
        return;

    RawClient client(port);
    ASSERT_NE(client.join(L"Tester"), 0);
    ASSERT_TRUE(session.waitFor([](const std::string& s) { return playerPaneShows(s, "Tester"); })) << session.screen();

    // F4 acts on the selected row, so Down first selects Tester, the only player.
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
    // The first run's running line may still be on screen, so its end banner must also be gone
    // before the second run counts as started.
    ASSERT_TRUE(session.waitFor([](const std::string& s) {
        return s.find("DEDICATED SERVER END") == std::string::npos &&
               s.find("*** THE SERVER IS RUNNING ***") != std::string::npos;
    })) << session.screen();
    int pid = session.programPid();
    // kill() treats zero and negative ids as process groups, so a failed lookup must not reach it.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto status = session.exitStatus();
    ASSERT_TRUE(status) << session.screen();
    EXPECT_EQ(*status, "0");

    const std::string log = serverLog();
    // One banner for each run: the first ended by F3, the second by SIGTERM.
    EXPECT_EQ(count(log, "****   DEDICATED SERVER END  ****"), 2u);
    EXPECT_NE(log.find("Tester has connected!"), std::string::npos);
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
    const std::string log = serverLog();
    // F3 is never pressed here, so this single banner comes from Escape alone.
    EXPECT_EQ(count(log, "****   DEDICATED SERVER END  ****"), 1u);
    // The stop banner and the blank rows after it, as the window showed them.
    EXPECT_NE(log.find("] *** THE SERVER IS STOPPING ***\n\n\n["), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(folder.path / "Config" / "user_config.txt"))
        << "a client's settings in the server's folder";
}
