#include "app/states/GameStatePlaying.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/UIManager.h"
#include "ui/UIObject.h"
#include "render/Text.h"

int GameStatePlaying::Initialize() {
    setupUI();
    return 0;
}

void GameStatePlaying::Enter() {
    clearUIFocus();
    setupInput([this](InputSystem& in) {
        bindStateSwitches(in);
        in.mouseMove = [this](float dx, float dy) { onMouseMove(dx, dy); };
    });
    GameStateWithUI::Enter();
}

void GameStatePlaying::InitialEnter() {
    if (Text* text = globals->text)
        text->selectFont(L"FreeSans", 10);
}

int GameStatePlaying::Process() {
    ui->Process();
    input->updateCursor();
    input->update();
    return 0;
}

int GameStatePlaying::Render() {
    renderUIFrame();
    return 0;
}
