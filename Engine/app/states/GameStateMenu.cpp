#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include "ui/UIManager.h"

int GameStateMenu::Initialize() {
    setupInput([this](InputSystem& in) {
        bindStateSwitches(in);
        in.bind(
            L"Quit Game", [this](bool pressed) { onExitClicked(pressed); }, InputSystem::kOncePerPress);
    });
    setupUI();
    if (const GameConfig* config = globals->gameConfig)
        generators.load(config->getAssetPath(L"Data/Generation/generation.txt"));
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
    // A world left running behind the menu keeps being served.
    if (GameStatePlaying* playing = globals->playingState) {
        const Timer* timer = globals->timer;
        playing->tickBehindMenu(timer ? timer->getDelta() * double(timer->timeScale) : 0.0);
    }
    return quit;
}

int GameStateMenu::Render() {
    renderUIFrame();
    holdFrame();
    return 0;
}

void GameStateMenu::onExitClicked(bool pressed) {
    if (pressed)
        quit = 1;
}

SaveGames GameStateMenu::saves() const {
    const GameConfig* config = globals->gameConfig;
    return SaveGames(config ? config->saveFolder : std::wstring());
}

std::wstring GameStateMenu::createSaveGame(const std::wstring& name) {
    const std::wstring path = saves().createSaveGame(name);
    if (path.rfind(L":Error:", 0) != 0)
        chosenSavePath = path;
    return path;
}

bool GameStateMenu::setSaveGamePath(const std::wstring& name) {
    const std::wstring path = saves().pathFor(name);
    if (path.empty())
        return false;
    chosenSavePath = path;
    return true;
}

std::vector<std::wstring> GameStateMenu::getSaveGameList() const {
    return saves().getSaveGameList();
}

bool GameStateMenu::deleteSaveGame(const std::wstring& name) {
    const GameStatePlaying* playing = globals->playingState;
    const std::wstring running = playing && playing->hasEnteredWorld() ? playing->getSaveGamePath() : std::wstring();
    return saves().deleteSaveGame(name, running);
}

bool GameStateMenu::saveGameExists(const std::wstring& name) const {
    return saves().saveGameExists(name);
}

bool GameStateMenu::startWorld(const std::wstring& name, bool hostForOthers) {
    GameStatePlaying* playing = globals->playingState;
    if (!playing || !SaveGames::isValidName(name))
        return false;
    playing->hostLocalGame(name, hostForOthers);
    if (!playing->getSession())
        return false;
    if (globals->changeState)
        globals->changeState(2);
    return true;
}
