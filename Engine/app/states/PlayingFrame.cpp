/*
 * Runs one frame as a chain of gates: with no session, during the hold or while loading, run()
 * returns before the steps that need an entered world. The interface is processed in all of these
 * cases, and the terrain whenever a session is active, so loading can advance. holdTimer, gate and
 * worldEntered carry the stage from frame to frame.
 */
#include "app/states/PlayingFrame.h"
#include "app/states/IPlayingFrameSteps.h"

int PlayingFrame::run(IPlayingFrameSteps& steps, double dt, double now) {
    steps.processUI();
    if (!steps.isSessionActive())
        return 0;
    if (steps.takeSeedPending()) {
        steps.startWorld();
        worldEntered = false;
        gate.reset();
        // The old world's last sends and the new worker's first requests
        // settle before loading is measured.
        holdTimer = kHoldSeconds;
    }
    steps.updateTerrain();
    // At a dt of 0.25 the hold takes four frames; the one that reaches 0 still returns.
    if (holdTimer > 0.0) {
        holdTimer -= dt;
        if (holdTimer < 0.0)
            holdTimer = 0.0;
        return 0;
    }
    if (!worldEntered) {
        if (!gate.isReady()) {
            int cells = 0;
            bool complete = false;
            steps.loadingState(cells, complete);
            steps.showLoading(gate.update(cells, complete, dt));
            if (steps.quitResult() != 0)
                steps.saveWorld();
            return steps.quitResult();
        }
        worldEntered = true;
        steps.enterWorld();
        nextAutosave = now + steps.autoSaveMinutes() * 60.0;
    }
    steps.storeCameraOrientation();
    steps.updatePhysics(dt);
    steps.updateCamera(dt);
    steps.updateWorld(dt);
    steps.updateSound();
    steps.updateCrafting();
    steps.updateInput();
    if (now > nextAutosave) {
        steps.saveWorld();
        // Counted from now, not from the time that passed, so a long stall leads to one save.
        nextAutosave = now + steps.autoSaveMinutes() * 60.0;
    }
    steps.checkCameraOrientation();
    steps.exchangeWithWorld(dt);
    steps.updateStatusBars();
    if (steps.connectionClosed())
        steps.onConnectionClosed();
    else
        steps.sendPlayerUpdate(dt);
    if (steps.quitResult() != 0)
        steps.saveWorld();
    return steps.quitResult();
}
