#include "app/states/GameStatePlaying.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "render/Text.h"
#include "sound/SoundSystem.h"

GameStatePlaying::GameStatePlaying() {
    InputSystem::playingStateMouseMove = [this](float dx, float dy) { onMouseMove(dx, dy); };
}

GameStatePlaying::~GameStatePlaying() { InputSystem::playingStateMouseMove = nullptr; }

int GameStatePlaying::Initialize() {
    setupUI();
    return 0;
}

void GameStatePlaying::Enter() {
    clearUIFocus();
    setupInput([this](InputSystem& in) { bindStateSwitches(in); });
    GameStateWithUI::Enter();
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->startSoundThread();
}

void GameStatePlaying::Leave() {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->stopSoundThread();
    GameStateWithUI::Leave();
}

void GameStatePlaying::InitialEnter() {
    if (Text* text = globals->text)
        text->selectFont(L"FreeSans", 10);
}

int GameStatePlaying::Process() {
    if (SoundSystem* sounds = globals->soundSystem)
        sounds->Process(soundCamera);
    ui->Process();
    input->updateCursor();
    input->update();
    return 0;
}

int GameStatePlaying::Render() {
    renderUIFrame();
    return 0;
}
