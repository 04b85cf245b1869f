/*
 * Gives a test a Timer that moves only when told to, and puts it in EngineGlobals while the object
 * lives.
 */
#pragma once
#include "core/EngineGlobals.h"
#include "core/Timer.h"
#include <cstdint>
#include <memory>

// A Timer on a hand-moved counter (microseconds), published in EngineGlobals.
class FakeClock {
public:
    FakeClock() : timer(std::make_unique<Timer>([this] { return ticks; }, 1000000)) {
        timer->start();
        EngineGlobals::getInstance()->timer = timer.get();
    }
    ~FakeClock() {
        // Another timer published since then is left in place.
        if (EngineGlobals::getInstance()->timer == timer.get())
            EngineGlobals::getInstance()->timer = nullptr;
    }
    void advance(double seconds) { ticks += static_cast<int64_t>(seconds * 1000000.0 + 0.5); }
    // Counts from start, not from now: set(2.5) gives 3500000 ticks.
    void set(double seconds) { ticks = start + static_cast<int64_t>(seconds * 1000000.0 + 0.5); }
    double now() const { return timer->getTime(); }

    int64_t start = 1000000;
    int64_t ticks = 1000000;
    std::unique_ptr<Timer> timer;
};
