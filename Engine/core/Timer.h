#pragma once
#include <cstdint>
#include <functional>

// High-resolution clock over CLOCK_MONOTONIC, in seconds.
class Timer {
public:
    using Counter = std::function<int64_t()>;
    Timer();
    // Tests inject their own counter (ticks) and frequency (ticks per second).
    Timer(Counter counter, int64_t frequency);

    void start();
    void tick();
    double getTime() const;  // seconds since start
    double getDelta() const { return delta; }
    double getLastTick() const { return lastTick; }
    int64_t getFrequency() const { return frequency; }

    float timeScale = 1.0f;

private:
    double now() const;
    Counter counter;
    int64_t frequency = 1000000000;
    double startTime = 0.0;
    double lastTick = 0.0;
    double delta = 0.0;
};
