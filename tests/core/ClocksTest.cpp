/*
 * Checks the timer's elapsed and per-tick seconds against a counter the test moves by hand, and
 * the frame rate averaged over blocks of ten updates.
 */
#include "core/FrameRateCalculator.h"
#include "core/Timer.h"

#include <gtest/gtest.h>

TEST(Timer, TicksFromTheInjectedCounter) {
    int64_t ticks = 5000;
    // The lambda reads ticks by reference, so raising the variable advances the clock. The second
    // argument is ticks per second: 250 ticks make 0.25 s.
    Timer timer([&] { return ticks; }, 1000);
    timer.start();
    EXPECT_DOUBLE_EQ(timer.getTime(), 0.0);
    EXPECT_DOUBLE_EQ(timer.getDelta(), 0.0);
    ticks += 250;
    timer.tick();
    EXPECT_DOUBLE_EQ(timer.getDelta(), 0.25);
    EXPECT_DOUBLE_EQ(timer.getTime(), 0.25);
    ticks += 1000;
    timer.tick();
    EXPECT_DOUBLE_EQ(timer.getDelta(), 1.0);
    EXPECT_DOUBLE_EQ(timer.getTime(), 1.25);
    EXPECT_FLOAT_EQ(timer.timeScale, 1.0f);
}

TEST(Timer, RealClockIsMonotonic) {
    Timer timer;
    timer.start();
    double a = timer.getTime();
    double b = timer.getTime();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
}

TEST(FrameRateCalculator, UpdatesOnceEveryTenFrames) {
    FrameRateCalculator fps;
    double t = 0.0;
    for (int i = 0; i < 9; ++i) {
        t += 0.02;
        fps.update(t);
        EXPECT_EQ(fps.frameRate, 0) << "after " << i + 1 << " updates";
    }
    // The tenth update closes the block: 10 frames in 0.2 s give 50.
    t += 0.02;
    fps.update(t);
    EXPECT_EQ(fps.frameRate, 50);
    // Slower frames show only after the next ten.
    for (int i = 0; i < 9; ++i) {
        t += 0.1;
        fps.update(t);
        EXPECT_EQ(fps.frameRate, 50);
    }
    t += 0.1;
    fps.update(t);
    EXPECT_EQ(fps.frameRate, 10);
}

TEST(FrameRateCalculator, ZeroDurationsGiveNoRate) {
    FrameRateCalculator fps;
    // Ten updates complete a block whose duration is zero, which must not be divided by.
    for (int i = 0; i < 10; ++i)
        fps.update(0.0);
    EXPECT_EQ(fps.frameRate, 0);
}
