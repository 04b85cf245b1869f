#pragma once
#include <functional>

// A text's time on screen: it fades in, holds, fades out, and then the end
// runs once. Runs on the scaled time of the playing frame. Main thread only.
class FadeTimeline {
public:
    FadeTimeline(double fadeIn, double hold, double fadeOut, std::function<void()> onEnd = {})
        : fadeIn(fadeIn), hold(hold), fadeOut(fadeOut), onEnd(std::move(onEnd)) {}

    void start() {
        elapsed = 0.0;
        running = true;
    }
    void stop() { running = false; }
    void update(double dt) {
        if (!running)
            return;
        elapsed += dt;
        if (elapsed >= fadeIn + hold + fadeOut) {
            running = false;
            if (onEnd)
                onEnd();
        }
    }
    bool isRunning() const { return running; }
    // The text's alpha; 0 (hidden) once the timeline ended.
    double alpha() const {
        if (!running)
            return 0.0;
        if (elapsed < fadeIn)
            return elapsed / fadeIn;
        if (elapsed < fadeIn + hold)
            return 1.0;
        return 1.0 - (elapsed - fadeIn - hold) / fadeOut;
    }

private:
    double fadeIn, hold, fadeOut;
    std::function<void()> onEnd;
    double elapsed = 0.0;
    bool running = false;
};
