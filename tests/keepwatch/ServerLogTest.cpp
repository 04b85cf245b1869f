/*
 * Checks how printed text travels through ServerLog to three places: the queue that popLine()
 * empties for the window, the file ServerLog.txt and standard output. Each test replaces the
 * shared DebugOutput instance, makes its own thread the owner and installs a log, then prints and
 * compares what arrives. The file is read only after flush(), and every test uninstalls its log
 * before the log goes out of scope.
 */
#include "support/TempFolder.h"
#include "Keepwatch/ServerLog.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "Keepwatch/LogPane.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {
// Splits the file at its line ends. Blank rows stay as empty strings and the last line end adds no
// row: "a\n\nb\n" gives three entries.
std::vector<std::string> fileLines(const std::string& path) {
    std::string bytes;
    FileSystem::readFile(path, bytes);
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}
}  // namespace

TEST(ServerLog, WideLinesReachWindowAndFileNarrowOnlyTheConsole) {
    TempFolder tmp(true);
    // The instance is shared by the whole process, so a new one keeps settings and logs of earlier
    // tests out of this one.
    DebugOutput::destroyInstance();
    DebugOutput::getInstance()->setOwnerThread();
    ServerLog log;
    log.install();
    DebugOutput::getInstance()->print(L"Server started on %d\n", 6600);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelNetworkClient, ePriorityError, L"kept\n");
    testing::internal::CaptureStdout();
    DebugOutput::getInstance()->printA("narrow only\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "narrow only\n");

    std::wstring line;
    ASSERT_TRUE(log.popLine(line));
    EXPECT_EQ(line, L"Server started on 6600\n");
    ASSERT_TRUE(log.popLine(line));
    EXPECT_EQ(line, L"kept\n");
    // Two wide lines were printed and two taken, so an empty queue shows that the narrow line did
    // not enter it.
    EXPECT_FALSE(log.popLine(line));

    log.flush();
    auto lines = fileLines("ServerLog.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d\d:\d\d:\d\d\] Server started on 6600)"))) << lines[0];

    // 2047 characters are written whole, 3000 are cut to 2047.
    DebugOutput::getInstance()->print(L"%s", std::wstring(2047, L'a').c_str());
    // Both long lines pass through "%s" without a line end, so the sizes count only the letters.
    // For the 3000 letters exactly the first 2047 must come back.
    DebugOutput::getInstance()->print(L"%s", std::wstring(3000, L'b').c_str());
    ASSERT_TRUE(log.popLine(line));
    EXPECT_EQ(line.size(), 2047u);
    ASSERT_TRUE(log.popLine(line));
    EXPECT_EQ(line, std::wstring(2047, L'b'));
    log.uninstall();
    DebugOutput::destroyInstance();
}

TEST(ServerLog, LinesFromTwoThreadsArriveWhole) {
    TempFolder tmp(true);
    DebugOutput::destroyInstance();
    DebugOutput::getInstance()->setOwnerThread();
    ServerLog log;
    log.install();
    // Each thread prints 200 lines made of one letter only, so text mixed from both threads would
    // show as a line with x and y in it.
    auto writer = [](char c) {
        for (int i = 0; i < 200; ++i)
            DebugOutput::getInstance()->print(L"%s\n", std::wstring(300, static_cast<wchar_t>(c)).c_str());
    };
    std::thread a(writer, 'x'), b(writer, 'y');
    // Both threads must have finished before the flush, or lines printed after it could be missing
    // from the count of 400.
    a.join();
    b.join();
    log.flush();
    auto lines = fileLines("ServerLog.txt");
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& l : lines) {
        // The stamp "[hh:mm:ss] " takes 11 characters: eight for the time, two brackets and a
        // space. The 300 letters follow.
        ASSERT_EQ(l.size(), 11u + 300u);
        std::string body = l.substr(11);
        EXPECT_TRUE(body == std::string(300, 'x') || body == std::string(300, 'y'));
    }
    int popped = 0;
    for (std::wstring s; log.popLine(s);)
        ++popped;
    EXPECT_EQ(popped, 400);
    log.uninstall();
    DebugOutput::destroyInstance();
}

TEST(ServerLog, NarrowLinesShowInTheWindowWhenItOwnsTheTerminal) {
    TempFolder tmp(true);
    DebugOutput::destroyInstance();
    DebugOutput::getInstance()->setOwnerThread();
    ServerLog log;
    // Set before install(), so the first narrow line already goes to the window and leaves the
    // terminal alone.
    log.setNarrowToWindow(true);
    log.install();
    testing::internal::CaptureStdout();
    DebugOutput::getInstance()->printA("Failed! with exception %s\n", "bind: Address already in use");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::wstring line;
    ASSERT_TRUE(log.popLine(line));
    EXPECT_EQ(line, L"Failed! with exception bind: Address already in use\n");
    // Still never in the file.
    log.flush();
    // Nothing wide was printed, and the file is not created until there is a row to write.
    EXPECT_FALSE(std::filesystem::exists("ServerLog.txt"));
    log.uninstall();
    DebugOutput::destroyInstance();
}

// Names and chat come from the network: no line they are part of may forge
// another line or reach a terminal that shows the file as an escape.
TEST(ServerLog, ControlCharactersReachTheFileEscaped) {
    TempFolder tmp(true);
    DebugOutput::destroyInstance();
    DebugOutput::getInstance()->setOwnerThread();
    ServerLog log;
    log.install();
    // The name carries a line end, a forged time stamp, an escape, a tab and two more control
    // characters. In the file the tab becomes a space and the others become question marks, while
    // the line end starts a new row.
    DebugOutput::getInstance()->print(L"%s has connected!\n", L"Eve\n[12:00:00] Admin is op\x1b[2J\tx\x7f\x85");
    log.flush();
    // The window shows the line end as one: so does the file, with the
    // time in front of the second row too.
    auto lines = fileLines("ServerLog.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(11), "Eve");
    // The forged time stands behind a real one, which shows that it is only part of the text.
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(R"(\[\d\d:\d\d:\d\d\] \[12:00:00\] Admin is op\?\[2J x\?\? has connected!)")))
        << lines[1];
    std::wstring shown;
    ASSERT_TRUE(log.popLine(shown));
    EXPECT_EQ(ServerLog::escapeControls(L"a\rb\n"), L"a?b\n") << "the line's own end stays";
    log.uninstall();
    DebugOutput::destroyInstance();
}

// What the window shows is what the file keeps: blank rows blank, banners as
// their text, each other row behind its time.
TEST(ServerLog, TheFileHoldsTheRowsTheWindowShows) {
    TempFolder tmp(true);
    DebugOutput::destroyInstance();
    DebugOutput::getInstance()->setOwnerThread();
    ServerLog log;
    log.install();
    // The five entries make eight rows: the first gives its banner and two blank rows, the second
    // one more blank, the third its banner, the fourth two rows, and the last counts as a row
    // without a line end.
    for (const wchar_t* entry : {L"*** THE SERVER IS STOPPING ***\n\n\n", L"\n", L"****   DEDICATED SERVER END  ****\n",
                                 L"two\nrows\n", L"no end"})
        DebugOutput::getInstance()->print(L"%s", entry);
    log.flush();
    const std::vector<std::string> expected = {"*** THE SERVER IS STOPPING ***",    "",    "",     "",
                                               "****   DEDICATED SERVER END  ****", "two", "rows", "no end"};
    auto lines = fileLines("ServerLog.txt");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // A blank row carries no time, so it is compared as a whole; cutting off 11 characters
        // would fail on it.
        if (expected[i].empty()) {
            EXPECT_EQ(lines[i], "") << i;
        } else {
            EXPECT_TRUE(std::regex_match(lines[i].substr(0, 11), std::regex(R"(\[\d\d:\d\d:\d\d\] )"))) << lines[i];
            EXPECT_EQ(lines[i].substr(11), expected[i]);
        }
    }
    // The window's rows, from the same lines.
    LogPane pane;
    // One entry may add several rows, so the pane has to split the five entries into the same
    // eight rows as the file.
    for (std::wstring line; log.popLine(line);)
        pane.append(line);
    ASSERT_EQ(pane.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(toNarrow(pane.rows()[i]), expected[i]) << i;
    log.uninstall();
    DebugOutput::destroyInstance();
}
