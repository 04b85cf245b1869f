/*
 * Gives a game state its own input system and interface and makes them the ones the engine's
 * globals point to. The setup calls build both objects and put them into the globals; Enter
 * publishes the pair again together with the camera, then fits the interface to the window. Window
 * messages reach the interface before the input system. markFrameStart and holdFrame work as a
 * pair around a frame to limit its rate.
 */
#include "app/states/GameStateWithUI.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include "app/states/WindowManager.h"
#include "render/ScreenFrame.h"
#include "ui/UIManager.h"
#include "ui/UINoticeBox.h"
#include <chrono>
#include <thread>

GameStateWithUI::~GameStateWithUI() {
    // Cleared only while it still names this state's input system, so one that another state has
    // published stays in place.
    if (globals->inputSystem == input)
        globals->inputSystem = nullptr;
    InputSystem::destroy(input);
    input = nullptr;
    delete ui;
    ui = nullptr;
}

void GameStateWithUI::setupInput(const std::function<void(InputSystem&)>& bindActions) {
    // Withdrawn from the globals before destroy, so the old system is not reached through them
    // while the new one is built.
    if (globals->inputSystem == input)
        globals->inputSystem = nullptr;
    InputSystem::destroy(input);
    // Without a window (headless) the input system leaves the cursor alone.
    WindowManager* wm = globals->windowManager;
    input = new InputSystem(wm && wm->window() ? wm : nullptr);
    input->loadBindings(L"Config/keybinds.txt", getName());
    if (bindActions)
        bindActions(*input);
    input->finalizeBindings();
    globals->inputSystem = input;
}

void GameStateWithUI::bindStateSwitches(InputSystem& in) {
    in.bind(
        L"Gamestate 1", [this](bool p) { switchGameStateToOne(p); }, InputSystem::kOncePerPress);
    in.bind(
        L"Gamestate 2", [this](bool p) { switchGameStateToTwo(p); }, InputSystem::kOncePerPress);
    in.bind(
        L"Gamestate 3", [this](bool p) { switchGameStateToThree(p); }, InputSystem::kOncePerPress);
}

void GameStateWithUI::setupUI() {
    ui = new UIManager(uiRenderer);
    ui->Initialize();
    ui->loadUIData();
    if (WindowManager* wm = globals->windowManager)
        ui->setScale(wm->clientWidth, wm->clientHeight);
    globals->uiManager = ui;
}

void GameStateWithUI::addNoticeBox(float top) {
    if (!ui || noticeBox)
        return;
    noticeBox = new UINoticeBox(globals->notices);
    noticeBox->Initialize((1920.0f - UINoticeBox::kWidth) / 2.0f, top, 0.0f, 0.0f);
    ui->addUIObject(noticeBox);
    ui->keepOnTop(noticeBox);
}

void GameStateWithUI::publish() {
    globals->inputSystem = input;
    globals->camera = camera;
    globals->uiManager = ui;
}

void GameStateWithUI::Enter() {
    BaseGameState::Enter();
    publish();
    if (WindowManager* wm = globals->windowManager)
        windowResize(static_cast<int>(wm->clientWidth), static_cast<int>(wm->clientHeight));
}

void GameStateWithUI::releaseMouseAndKeys() {
    InputSystem::forgetHeldKeys();
    if (!input)
        return;
    input->resetKeyStates();
    input->releaseMouse();
}

void GameStateWithUI::loseWindowFocus() {
    releaseMouseAndKeys();
}
void GameStateWithUI::setWindowFocus() {
    releaseMouseAndKeys();
}

void GameStateWithUI::windowResize(int width, int height) {
    if (ui)
        ui->setScale(static_cast<float>(width), static_cast<float>(height));
}

// Returns -1 when the interface used the message or there is no input system, otherwise the input
// system's own result.
LRESULT GameStateWithUI::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    const int used = ui ? ui->handleMessage(message, wParam) : 0;
    if (used == 0 && input)
        return input->handleRawInput(message, lParam);
    return -1;
}

void GameStateWithUI::markFrameStart() {
    frameStart = globals->timer ? globals->timer->getTime() : 0.0;
}

void GameStateWithUI::holdFrame() {
    Timer* timer = globals->timer;
    if (!timer)
        return;
    // Waits in steps of 1 ms: a frame that took 10 ms waits about 7 ms more to reach 16.7 ms, one
    // that took 20 ms goes on at once.
    while (timer->getTime() - frameStart < kFrameSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void GameStateWithUI::renderUIFrame() {
    ScreenFrame::clearAndBind(0.0f, 0.0f, 0.0f, 0.0f);
    if (ui)
        ui->Render();
    ScreenFrame::present();
}
