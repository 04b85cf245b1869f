#pragma once
#include "app/states/GameStateWithUI.h"
#include "sound/SoundSystem.h"

// The in-world state. Its world, HUD and session come with their own work;
// here it enters (rebuilding its input system each time, user bindings
// first), leaves, and draws its UI.
class GameStatePlaying : public GameStateWithUI {
public:
    GameStatePlaying();
    ~GameStatePlaying() override;

    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    void Enter() override;
    void Leave() override;
    // Makes "FreeSans" 10 the current font for the HUD texts.
    void InitialEnter() override;
    std::wstring getName() const override { return L"Playing"; }

    // Captured relative mouse movement (mouse-look).
    virtual void onMouseMove(float dx, float dy) {}

    // The camera as the sound listener hears it; the world's camera sets it.
    SoundCameraPose soundCamera;
};
