/*
 * Averages the frame rate over batches of ten updates, so frameRate changes on every tenth call.
 */
#include "core/FrameRateCalculator.h"
#include "core/EngineGlobals.h"
#include "core/Timer.h"

FrameRateCalculator::FrameRateCalculator(const Timer* t) : timer(t) {}

void FrameRateCalculator::update() {
    const Timer* t = timer ? timer : globals->timer;
    update(t ? t->getTime() : 0.0);
}

void FrameRateCalculator::update(double timeSinceStart) {
    durations[nextSlot] = timeSinceStart - lastUpdate;
    lastUpdate = timeSinceStart;
    if (++nextSlot == 10) {
        nextSlot = 0;
        double sum = 0.0;
        for (double d : durations)
            sum += d;
        // Ten frames of 0.016 s sum to 0.16; 10 / 0.16 = 62.5, cut to 62.
        frameRate = sum > 0.0 ? static_cast<int>(10.0 / sum) : 0;
    }
}
