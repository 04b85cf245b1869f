#pragma once
#include <functional>

// The death screen: the text fades in over 1 s, stays 2 s, fades out over
// 2 s, and then the player turns into its wisp. Runs on scaled time from
// the playing frame. Main thread only.
class DeathSequence {
public:
    static constexpr double kFadeIn = 1.0;
    static constexpr double kHold = 2.0;
    static constexpr double kFadeOut = 2.0;
    static constexpr double kTotal = kFadeIn + kHold + kFadeOut;

    explicit DeathSequence(std::function<void()> becomeWisp = {}) : becomeWisp(std::move(becomeWisp)) {}
    void start() {
        elapsed = 0.0;
        running = true;
    }
    void stop() { running = false; }
    void update(double dt) {
        if (!running)
            return;
        elapsed += dt;
        if (elapsed >= kTotal) {
            running = false;
            if (becomeWisp)
                becomeWisp();
        }
    }
    bool isRunning() const { return running; }
    // The death text's alpha; hidden once the sequence ended.
    double textAlpha() const {
        if (!running)
            return 0.0;
        if (elapsed < kFadeIn)
            return elapsed / kFadeIn;
        if (elapsed < kFadeIn + kHold)
            return 1.0;
        return 1.0 - (elapsed - kFadeIn - kHold) / kFadeOut;
    }

private:
    std::function<void()> becomeWisp;
    double elapsed = 0.0;
    bool running = false;
};
