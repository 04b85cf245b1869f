#pragma once
#include "core/System.h"

class Timer;

class FrameRateCalculator : public System {
public:
    explicit FrameRateCalculator(const Timer* timer = nullptr);
    void update();
    // Takes the time directly (seconds since the timer started).
    void update(double timeSinceStart);

    int frameRate = 0;

private:
    const Timer* timer;
    double durations[10] = {};
    double lastUpdate = 0.0;
    int nextSlot = 0;
};
