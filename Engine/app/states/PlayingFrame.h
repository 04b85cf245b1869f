#pragma once
#include "app/session/LoadingGate.h"

class IPlayingFrameSteps;

// The order of one frame of the playing state and the world's life cycle
// around it: a new world is held for a second, then loads until the gate
// opens, is entered once, and from then on the whole frame runs. Main
// thread only.
class PlayingFrame {
public:
    static constexpr double kHoldSeconds = 1.0;

    // One frame; the quit result (nonzero ends the main loop).
    int run(IPlayingFrameSteps& steps, double dt, double now);

    bool isWorldEntered() const { return worldEntered; }
    bool isWorldReady() const { return gate.isReady(); }
    double getHoldTimer() const { return holdTimer; }
    double getNextAutosave() const { return nextAutosave; }
    const LoadingGate& getGate() const { return gate; }
    // The session ended (or the match): the next world starts afresh.
    void leaveWorld() {
        worldEntered = false;
        gate.reset();
    }

private:
    LoadingGate gate;
    double holdTimer = 0.0;
    bool worldEntered = false;
    double nextAutosave = 0.0;
};
