#pragma once

// The steps of one frame of the playing state, in the order PlayingFrame
// runs them. The playing state implements them on its session, HUD and
// cameras; tests record them. dt is scaled seconds.
class IPlayingFrameSteps {
public:
    virtual ~IPlayingFrameSteps() = default;

    virtual void processUI() = 0;
    // The handshake's answer arrived: the world frame may run.
    virtual bool isSessionActive() = 0;
    // New world data came: true once, then the world is built again.
    virtual bool takeSeedPending() = 0;
    virtual void startWorld() = 0;
    virtual void updateTerrain() = 0;
    // Cells the terrain has placed and whether its first load completed.
    virtual void loadingState(int& cellsPlaced, bool& firstLoadComplete) = 0;
    // Shows the loading bar at the fraction; sleeps the loading frame's 10 ms.
    virtual void showLoading(double progress) = 0;
    virtual void enterWorld() = 0;
    virtual void storeCameraOrientation() = 0;
    virtual void updatePhysics(double dt) = 0;
    virtual void updateCamera(double dt) = 0;
    // The world's objects and the ambience around the eye.
    virtual void updateWorld(double dt) = 0;
    virtual void updateSound() = 0;
    virtual void updateCrafting() = 0;
    // Cursor, bound actions, the held placement object.
    virtual void updateInput() = 0;
    virtual void saveWorld() = 0;
    // Minutes between automatic saves.
    virtual double autoSaveMinutes() = 0;
    virtual void checkCameraOrientation() = 0;
    // The in-process host, the other players moved on, and what the network
    // brought, shown.
    virtual void exchangeWithWorld(double dt) = 0;
    virtual void updateStatusBars() = 0;
    // The link is gone: end the session and show the menu.
    virtual bool connectionClosed() = 0;
    virtual void onConnectionClosed() = 0;
    // Traffic figures and the player's own update (at most ten a second).
    virtual void sendPlayerUpdate(double dt) = 0;
    virtual int quitResult() = 0;
};
