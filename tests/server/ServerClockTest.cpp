/*
 * Pins down how the server clock turns a time of day from 0 to 2400 into seconds of the day and
 * back, how it wraps, and what it takes from a time file. The expected numbers rest on the default
 * day of 300 seconds and year of 108000.
 */
#include "support/TempFolder.h"
#include "network/server/ServerClock.h"
#include "ServerTestSupport.h"
#include <fstream>
#include <gtest/gtest.h>

using Pallidor::Server::ServerClock;

// The stored seconds are set / 2400 * 300 + 75, brought back into the day: 1200 gives 150 + 75 =
// 225, and 4800 gives 675, which wraps to 75. 1800 lands on 300 and stays there, while -600 lands
// on 0; both read back as 1800.
TEST(ServerClock, SetAndGetFollowTheQuarterDayOffset) {
    struct Case {
        float set;
        float daySeconds;
        float clock;
    } cases[] = {
        {0.0f, 75.0f, 0.0f},        {2400.0f, 75.0f, 0.0f}, {1200.0f, 225.0f, 1200.0f},
        {1800.0f, 300.0f, 1800.0f}, {4800.0f, 75.0f, 0.0f}, {-600.0f, 0.0f, 1800.0f},
    };
    for (const Case& c : cases) {
        ServerClock clock;
        clock.setTime(c.set);
        EXPECT_FLOAT_EQ(clock.daySeconds, c.daySeconds) << c.set;
        EXPECT_NEAR(clock.getTime(), c.clock, 1e-3) << c.set;
    }
}

TEST(ServerClock, HugeAndInvalidValuesDoNotLoopOrLeaveTheDay) {
    ServerClock clock;
    clock.setTime(3.0e38f);
    EXPECT_GE(clock.daySeconds, 0.0f);
    EXPECT_LE(clock.daySeconds, clock.secondsPerDay);
    float before = clock.daySeconds;
    // NaN and infinity must leave the time as it was, since no wrapping can bring them into the
    // day.
    clock.setTime(std::numeric_limits<float>::quiet_NaN());
    clock.setTime(std::numeric_limits<float>::infinity());
    EXPECT_EQ(clock.daySeconds, before);

    clock.advance(1.0e9);  // a host that stalled for years
    EXPECT_GE(clock.daySeconds, 0.0f);
    // Strictly less here, whereas setTime() may also leave exactly a full day.
    EXPECT_LT(clock.daySeconds, clock.secondsPerDay);
    EXPECT_LT(clock.yearSeconds, clock.secondsPerYear);
}

// 299 + 2 = 301 wraps to 1 in the day, and 107999.5 + 2 = 108001.5 wraps to 1.5 in the year.
TEST(ServerClock, AdvanceWrapsDayAndYear) {
    ServerClock clock;
    clock.daySeconds = 299.0f;
    clock.yearSeconds = 107999.5f;
    clock.advance(2.0);
    EXPECT_FLOAT_EQ(clock.daySeconds, 1.0f);
    EXPECT_FLOAT_EQ(clock.yearSeconds, 1.5f);
}

// defaultTime is a fraction of the day without the quarter-day offset: 0.5 * 600 = 300 seconds.
// The year is 600 * 10 = 6000 seconds.
TEST(ServerClock, TimeFileSetsDayYearAndStart) {
    TempFolder folder;
    auto path = folder.path / "timedata.txt";
    std::ofstream(path) << "TimeData\n{\n\tdefaultTime = 0.5\n\tsecondsPerDay = 600\n\tdaysPerYear = 10\n}\n";
    ServerClock clock;
    ASSERT_TRUE(clock.loadTimeFile(path.wstring()));
    EXPECT_FLOAT_EQ(clock.secondsPerDay, 600.0f);
    EXPECT_FLOAT_EQ(clock.secondsPerYear, 6000.0f);
    EXPECT_FLOAT_EQ(clock.daySeconds, 300.0f);

    // A zero day length would divide by zero: it is ignored.
    std::ofstream(path) << "TimeData\n{\n\tsecondsPerDay = 0\n}\n";
    ServerClock guarded;
    ASSERT_TRUE(guarded.loadTimeFile(path.wstring()));
    EXPECT_FLOAT_EQ(guarded.secondsPerDay, 300.0f);

    ServerClock missing;
    EXPECT_FALSE(missing.loadTimeFile((folder.path / "none.txt").wstring()));
    // Without a file the clock keeps its starting value; 175 seconds reads as (175 - 75) / 300 *
    // 2400 = 800.
    EXPECT_FLOAT_EQ(missing.daySeconds, 175.0f);
}

TEST(ServerClock, TheShippedTimeFileParsesAndStartsAt800) {
    LogCapture logs{LogCapture::AllThreadsUndecorated};
    // The snapshot has to come before clear(), or a complaint still queued from an earlier test
    // could turn up in the check below.
    logs.snapshot();  // what earlier tests left queued
    logs.clear();
    ServerClock clock;
    ASSERT_TRUE(clock.loadTimeFile(VORRICK_SOURCE_DIR L"/Assets/Data/timedata.txt"));
    EXPECT_FALSE(logs.contains(L"Failed to successfully parse timedata.txt!"));
    EXPECT_FLOAT_EQ(clock.secondsPerDay, 300.0f);
    EXPECT_FLOAT_EQ(clock.secondsPerYear, 108000.0f);
    EXPECT_NEAR(clock.getTime(), 800.0f, 0.01f);
}
