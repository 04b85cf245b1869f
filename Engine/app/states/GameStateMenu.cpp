#include "app/states/GameStateMenu.h"
#include "core/InputSystem.h"
#include "ui/UIManager.h"

int GameStateMenu::Initialize() {
    setupInput([this](InputSystem& in) { bindStateSwitches(in); });
    setupUI();
    return 0;
}

LRESULT GameStateMenu::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (input)
        input->handleRawInput(message, lParam);
    return ui ? ui->handleMessage(message, wParam) : 0;
}

int GameStateMenu::Process() {
    markFrameStart();
    ui->Process();
    input->updateCursor();
    input->update();
    return 0;
}

int GameStateMenu::Render() {
    renderUIFrame();
    holdFrame();
    return 0;
}
