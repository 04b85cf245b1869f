/*
 * Turns a tick counter into seconds and measures elapsed and per-tick time. Call start before the
 * first tick: until then the reference points are 0, so the first delta would be the whole clock
 * reading.
 */
#include "core/Timer.h"

#include <ctime>

namespace {
int64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

Timer::Timer() : counter(monotonicNanoseconds), frequency(1000000000LL) {}

// A frequency of zero or less becomes 1, because now divides by it.
Timer::Timer(Counter c, int64_t f) : counter(std::move(c)), frequency(f > 0 ? f : 1) {}

double Timer::now() const {
    int64_t ticks = counter();
    // Split to keep precision for large counter values.
    return static_cast<double>(ticks / frequency) +
           static_cast<double>(ticks % frequency) / static_cast<double>(frequency);
}

void Timer::start() {
    startTime = now();
    lastTick = now();
    delta = 0.0;
}

void Timer::tick() {
    double t = now();
    delta = t - lastTick;
    lastTick = now();
}

double Timer::getTime() const {
    return now() - startTime;
}
