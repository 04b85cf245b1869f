#pragma once
#include "app/states/GameStateWithUI.h"
#include <memory>
#include "sound/SoundSystem.h"

class ITextureArrayFactory;
class PlayingSession;
class WorldView;

// The in-world state. Its HUD comes with its own work; here it enters
// (rebuilding its input system each time, user bindings first, and starting
// a single-player world on the in-process host), runs the world's session
// each frame, ends it on leaving, and draws its UI.
class GameStatePlaying : public GameStateWithUI {
public:
    explicit GameStatePlaying(UIRenderer& uiRenderer);
    ~GameStatePlaying() override;

    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    void Enter() override;
    void Leave() override;
    // Makes "FreeSans" 10 the current font for the HUD texts.
    void InitialEnter() override;
    void windowResize(int width, int height) override;
    std::wstring getName() const override { return L"Playing"; }

    // Captured relative mouse movement (mouse-look), from its own input system.
    virtual void onMouseMove(float dx, float dy) {}

    // The running world; null outside one (or when it could not start).
    PlayingSession* getSession() const { return session.get(); }

private:
    void startSession();

    std::unique_ptr<ITextureArrayFactory> textureArrays;
    std::unique_ptr<WorldView> worldView;
    std::unique_ptr<PlayingSession> session;
    // The camera as the sound listener hears it; the world's camera sets it.
    SoundCameraPose soundCamera;
};
