#pragma once
#include "app/states/GameStateWithUI.h"

class UISprite;
class UIStaticText;

// The title picture and the engine caption, shown once at start; it ends in
// the Menu state.
class GameStateIntro : public GameStateWithUI {
public:
    using GameStateWithUI::GameStateWithUI;
    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    void InitialEnter() override;
    std::wstring getName() const override { return L"Intro"; }

    void skipIntro();

    UISprite* titlePicture = nullptr;
    UIStaticText* engineCaption = nullptr;
    UIStaticText* poweredByCaption = nullptr;
    double nextStepTime = 0.0;
    int introStep = 0;

private:
    void runStep();
    double now() const;
};
