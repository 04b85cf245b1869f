#pragma once
#include "app/states/GameStateWithUI.h"
#include "app/states/SaveGames.h"
#include <atomic>
#include <string>
#include <vector>

// The main menu's state: the title screen's dialogs come with the widget
// kit's work; here it enters, leaves, takes its key bindings, draws its
// tree, keeps a world it left running and offers the dialogs the save-game
// operations (names checked before anything on disk changes) and the
// generator list.
class GameStateMenu : public GameStateWithUI {
public:
    using GameStateWithUI::GameStateWithUI;
    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    // The input system first; then the UI manager's answer.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::wstring getName() const override { return L"Menu"; }

    // ---- for the new-world, load-world and multiplayer dialogs
    // The new world's folder (also the playing state's save path), or a
    // text starting with ":Error:".
    std::wstring createSaveGame(const std::wstring& name);
    bool setSaveGamePath(const std::wstring& name);
    std::vector<std::wstring> getSaveGameList() const;
    // Never the world that is running.
    bool deleteSaveGame(const std::wstring& name);
    bool saveGameExists(const std::wstring& name) const;
    int32_t findGenerator(const std::wstring& name) const { return generators.find(name); }
    const GeneratorList& getGenerators() const { return generators; }
    // Starts the world of that save folder on the in-process host and
    // switches to it.
    bool startWorld(const std::wstring& name, bool hostForOthers);
    void onExitClicked(bool pressed);

    // Set by the network thread when the session's player list changed.
    std::atomic<bool> playerListChanged{false};

private:
    SaveGames saves() const;
    std::wstring chosenSavePath;
    GeneratorList generators;
    int quit = 0;
};
