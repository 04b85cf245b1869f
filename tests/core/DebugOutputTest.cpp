/*
 * Checks how debug lines are decorated, filtered, queued and cut before they reach a debugger sink
 * or a message box hook. The fixture replaces the shared logger before each test and points both
 * outputs at vectors, so a test prints and then reads what arrived. Lines printed on the owner
 * thread arrive at once, while those from another thread, or from before an owner is set, wait for
 * flushQueue.
 */
#include "core/DebugOutput.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance left by earlier code would bring its mutes, sinks and queued lines along, so
        // it goes before a new one is fetched.
        DebugOutput::destroyInstance();
        log = DebugOutput::getInstance();
        // Both hooks capture the fixture, so TearDown has to destroy the logger while the vectors
        // still exist.
        log->setDebuggerSink([this](const std::wstring& s) { lines.push_back(s); });
        log->setMessageBoxHook([this](const std::wstring& s) { boxes.push_back(s); });
        // Without an owner even this thread's lines would be queued, and the tests that read the
        // vectors right after printing would find them empty.
        log->setOwnerThread();
    }
    void TearDown() override { DebugOutput::destroyInstance(); }

    DebugOutput* log = nullptr;
    std::vector<std::wstring> lines;
    std::vector<std::wstring> boxes;
};

TEST_F(DebugOutputTest, DecoratesWithChannelAndPriorityNames) {
    struct Case {
        int channel, priority;
        const wchar_t* expected;
    } cases[] = {
        {0, 1, L"[System, Info]\thello\n"},      {12, 2, L"[Parsing, Warning]\thello\n"},
        {15, 1, L"[Unknown, Info]\thello\n"},    {17, 3, L"[Lua, Error]\thello\n"},
        {20, 9, L"[Unknown, Unknown]\thello\n"}, {-1, 0, L"[Unknown, None]\thello\n"},
    };
    for (const Case& c : cases) {
        lines.clear();
        // The line break comes from the format itself and the logger adds none. Channels 15, 20
        // and -1 and priority 9 have no name and print as Unknown, while the message still goes
        // out.
        log->printChannelPriority(c.channel, c.priority, L"%s\n", L"hello");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected);
    }
}

TEST_F(DebugOutputTest, NetworkChannelsNeverReachTheClient) {
    // Both channels are dropped whatever the priority, in wide and narrow calls alike, so even a
    // severe line raises no box.
    for (int ch : {18, 19}) {
        log->printChannelPriorityA(ch, ePrioritySevere, "net %d\n", ch);
        log->printChannelA(ch, "net\n");
        log->printChannel(ch, L"net\n");
        log->printChannelPriority(ch, ePriorityError, L"net\n");
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(boxes.empty());
    // A server keeps them.
    log->setDropNetworkChannels(false);
    // A call without a priority is logged as Info, which the decorated text below shows.
    log->printChannelA(18, "kept\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"[Network Server, Info]\tkept\n");
}

TEST_F(DebugOutputTest, MessageBoxOnlyAboveWarning) {
    // All six priorities reach the debugger, but only 3, 4 and 5 also raise a box, so boxes[0]
    // holds p3 and boxes[2] holds p5.
    for (int p = 0; p <= 5; ++p)
        log->printChannelPriorityA(eDebugChannelSystem, p, "p%d", p);
    EXPECT_EQ(lines.size(), 6u);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], L"[System, Error]\tp3");
    EXPECT_EQ(boxes[2], L"[System, Severe]\tp5");
}

TEST_F(DebugOutputTest, OtherThreadsAreQueuedAndFlushedInOrder) {
    std::thread worker([this] {
        for (int i = 0; i < 50; ++i)
            log->printChannelPriorityA(eDebugChannelTerrain, ePriorityError, "line %d", i);
    });
    // Joining first means the worker has printed everything before the vectors are read, so their
    // emptiness proves queuing and not slowness.
    worker.join();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(boxes.empty());
    // The flush runs on the owner thread and delivers the boxes as well as the lines, one of each
    // per queued error.
    log->flushQueue();
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[i], L"[Terrain, Error]\tline " + std::to_wstring(i));
    EXPECT_EQ(boxes.size(), 50u);
}

TEST_F(DebugOutputTest, LinesBeforeTheOwnerIsKnownWaitForTheFirstFlush) {
    // The fixture's logger already has an owner, so a new one is needed to test the time before
    // that. The old pointer is dead after this call and must be fetched again.
    DebugOutput::destroyInstance();
    log = DebugOutput::getInstance();
    log->setDebuggerSink([this](const std::wstring& s) { lines.push_back(s); });
    log->print(L"early");
    EXPECT_TRUE(lines.empty());
    log->setOwnerThread();
    log->flushQueue();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"[System, Info]\tearly");
}

TEST_F(DebugOutputTest, LongLinesAreCutTo2047Characters) {
    std::string longText(3000, 'x');
    // The prefix takes 15 characters, so 2047 + 15 = 2062 is cut once more and 2032 of the x
    // characters remain.
    log->printA("%s", longText.c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The text is cut to 2047, then the decorated line again to 2047.
    EXPECT_EQ(lines[0].size(), 2047u);
    EXPECT_EQ(lines[0].substr(0, 15), L"[System, Info]\t");

    lines.clear();
    // Script text goes out on the Lua channel as an error, so it also raises a box. The Info line
    // above raised none.
    log->DebugPrint(std::string(3000, 'y'));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 2047u);
    EXPECT_EQ(boxes.back().substr(0, 13), L"[Lua, Error]\t");
}

TEST_F(DebugOutputTest, ScriptTextIsNotAFormat) {
    // Used as a format, this text would make %s read an argument that was not passed.
    log->DebugPrint("100% %s %n done");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"[Lua, Error]\t100% %s %n done");
}

TEST_F(DebugOutputTest, MutesAndMinimumPriority) {
    log->setDebuggerMute(eDebugChannelContent, true);
    log->printChannelA(eDebugChannelContent, "muted");
    // The minimum is inclusive: Info (1) is held back and Warning (2) passes.
    log->setDebuggerMinPriority(ePriorityWarning);
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo, "low");
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityWarning, "high");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"[System, Warning]\thigh");
    log->setDecoration(false, false);
    log->printChannelPriorityA(eDebugChannelSystem, ePriorityError, "plain");
    EXPECT_EQ(lines.back(), L"plain");
    EXPECT_TRUE(boxes.empty());  // undecorated output raises no box
}

TEST_F(DebugOutputTest, ServerRoutingOfDefaultChannelAndNarrowLines) {
    std::vector<std::string> console;
    log->setDefaultChannel(eDebugChannelNetworkServer);
    log->setDropNetworkChannels(false);
    // With this sink set, narrow lines go there undecorated and bypass the debugger sink. Wide
    // lines still take the decorated path, so lines holds one entry and the error "x" raises no
    // box.
    log->setNarrowSink([&](int, int, const std::string& s) { console.push_back(s); });
    log->print(L"wide %d", 1);
    log->printA("narrow %d", 2);
    log->printChannelPriorityA(eDebugChannelParsing, ePriorityError, "x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"[Network Server, Info]\twide 1");
    EXPECT_EQ(console, (std::vector<std::string>{"narrow 2", "x"}));
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
