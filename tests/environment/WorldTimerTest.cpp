/*
 * Checks the conversion between clock readings, where 2400 units make one day, and the seconds
 * into the day and year that the timer stores. Most tests set public fields directly, then call
 * one of the timer's methods and read the fields back. The load tests go through real files on
 * disk, and their expected values show which defaults stand in for missing or unusable keys.
 */
#include "environment/WorldTimer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Midnight lies 75 seconds into a 300-second day, so seconds = reading * 300 / 2400 + 75. A
// reading of 1200 gives 150 + 75 = 225; 5000 gives 700, which wraps to 100 and reads back as (100
// - 75) * 8 = 200.
struct ClockCase {
    float set;
    float read;
    float secondsIntoDay;
};

TEST(WorldTimer, SetTimeReadsBackOnTheClock) {
    const ClockCase cases[] = {
        {1200.0f, 1200.0f, 225.0f},   // noon
        {2400.0f, 0.0f, 75.0f},       // midnight wraps
        {1800.0f, 1800.0f, 300.0f},   // equal to the day length stays
        {30000.0f, 0.0f, 75.0f},      // above 24000 counts as 0
        {5000.0f, 200.0f, 100.0f},    // more than one day ahead
        {-1200.0f, 1200.0f, 225.0f},  // behind midnight: wrapped, never negative
    };
    for (const ClockCase& c : cases) {
        WorldTimer clock;
        clock.setTime(c.set);
        EXPECT_NEAR(clock.getTime(), c.read, 0.01f) << c.set;
        EXPECT_NEAR(clock.secondsIntoDay, c.secondsIntoDay, 0.001f) << c.set;
    }
}

// The year takes 625 + 75 = 700 seconds, more than two days, while the day count wraps; the
// earlier 50000 is replaced, not added to.
TEST(WorldTimer, SetTimeMovesTheYearToTheUnwrappedValue) {
    WorldTimer clock;
    clock.secondsIntoYear = 50000.0f;
    clock.setTime(5000.0f);
    EXPECT_FLOAT_EQ(clock.secondsIntoYear, 300.0f * 5000.0f / 2400.0f + 75.0f);
}

// Without the guards each of these would spin for ever or for hours.
TEST(WorldTimer, BadDayLengthsAndHugeTimesDoNotLoop) {
    for (float day : {0.0f, -300.0f}) {
        WorldTimer clock;
        clock.dayLength = day;
        clock.setTime(1200.0f);
        EXPECT_FLOAT_EQ(clock.dayLength, WorldTimer::kDefaultDayLength);
        EXPECT_NEAR(clock.getTime(), 1200.0f, 0.01f);
    }
    WorldTimer clock;
    // Just under the 24000 limit, so it is still wrapped: 2999.875 + 75 leaves 74.875 after ten
    // whole days.
    clock.setTime(23999.0f);
    EXPECT_GE(clock.secondsIntoDay, 0.0f);
    EXPECT_LE(clock.secondsIntoDay, clock.dayLength);
    clock.dayLength = 1e-30f;  // usable but tiny: still one fmod
    clock.setTime(23999.0f);
    EXPECT_LE(clock.secondsIntoDay, clock.dayLength);
}

TEST(WorldTimer, AdvanceWrapsAndPauses) {
    WorldTimer clock;
    clock.secondsIntoDay = 290.0f;
    clock.secondsIntoYear = clock.yearLength - 5.0f;
    clock.advance(20.0);
    EXPECT_NEAR(clock.secondsIntoDay, 10.0f, 1e-4f);
    EXPECT_NEAR(clock.secondsIntoYear, 15.0f, 1e-3f);

    // 10 + 1000 = 1010 seconds, which leaves 110 after three days.
    clock.advance(1000.0);  // longer than a day: still inside the day
    EXPECT_GE(clock.secondsIntoDay, 0.0f);
    EXPECT_LT(clock.secondsIntoDay, clock.dayLength);
    EXPECT_NEAR(clock.secondsIntoDay, 110.0f, 1e-3f);

    clock.togglePause(false);
    EXPECT_EQ(clock.speed, 1.0f);
    clock.togglePause(true);
    const float before = clock.secondsIntoDay;
    clock.advance(5.0);
    EXPECT_EQ(clock.secondsIntoDay, before);
    // Resuming takes normalSpeed, not the speed held before the pause.
    clock.normalSpeed = 2.0f;
    clock.togglePause(true);
    EXPECT_EQ(clock.speed, 2.0f);
}

// The day length is secondsPerDay, the year is that times daysPerYear, and the start is
// defaultTime as a fraction of the day: 600, 600 * 100 = 60000 and 0.5 * 600 = 300 in the first
// case.
struct LoadCase {
    const char* text;
    float dayLength, yearLength, secondsIntoDay;
};

TEST(WorldTimer, LoadReadsTheTimeBlockAndDefaultsBadKeys) {
    const LoadCase cases[] = {
        {"TimeData\n{\n\tsecondsPerDay = 600\n\tdaysPerYear = 100\n\tdefaultTime = 0.5\n}\n", 600, 60000, 300},
        // A missing or bad day length falls back to the built-in one.
        {"TimeData\n{\n\tdaysPerYear = 10\n\tdefaultTime = 0.5\n}\n", 300, 3000, 150},
        {"TimeData\n{\n\tsecondsPerDay = 0\n\tdefaultTime = 0.25\n}\n", 300, 108000, 75},
        {"TimeData\n{\n\tsecondsPerDay = -5\n\tdaysPerYear = -2\n}\n", 300, 108000, 175},
        {"Other\n{\n\tsecondsPerDay = 900\n}\n", 300, 108000, 175},
    };
    for (const LoadCase& c : cases) {
        TempFolder folder;
        const auto path = folder.path / "timedata.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load opens the file.
        std::ofstream(path) << c.text;
        WorldTimer clock;
        clock.load(path.wstring());
        EXPECT_FLOAT_EQ(clock.dayLength, c.dayLength) << c.text;
        EXPECT_FLOAT_EQ(clock.yearLength, c.yearLength) << c.text;
        EXPECT_NEAR(clock.secondsIntoDay, c.secondsIntoDay, 1e-3f) << c.text;
        clock.setTime(600.0f);  // never hangs after any of these files
        EXPECT_NEAR(clock.getTime(), 600.0f, 0.01f);
    }
}

TEST(WorldTimer, UnreadableFileIsLoggedAndChangesNothing) {
    LogCapture logs;
    TempFolder folder;
    WorldTimer clock;
    clock.load((folder.path / "missing.txt").wstring());
    EXPECT_TRUE(logs.contains(L"Failed to successfully parse timedata.txt!"));
    // The built-in start: (175 - 75) * 8 = 800 on the clock.
    EXPECT_FLOAT_EQ(clock.secondsIntoDay, 175.0f);
    EXPECT_NEAR(clock.getTime(), 800.0f, 0.01f);
}

TEST(WorldTimer, ShippedFileStartsTheWorldAtEightHundred) {
    WorldTimer clock;
    clock.load(VORRICK_SOURCE_DIR L"/Assets/Data/timedata.txt");
    EXPECT_FLOAT_EQ(clock.dayLength, 300.0f);
    EXPECT_NEAR(clock.getTime(), 800.0f, 0.1f);
}

}
