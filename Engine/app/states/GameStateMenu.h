#pragma once
#include "app/states/GameStateWithUI.h"
#include "app/states/MenuWorldLink.h"
#include "app/states/SaveGames.h"
#include "ui/IMenuScreens.h"
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class InputSystem;
class UIButton;
class UILoadGameDialog;
class UILobby;
class UIMultiplayerDialog;
class UINewGameDialog;
class UIObject;
class UIOptionsDialog;
class UISprite;

// The main menu's state: the title screen with its five tabs and "Resume
// Game", the dialogs they open (new, saved and joined worlds, options) and
// the lobby of a session, which it keeps running while it shows. It offers
// the dialogs the save-game operations (names checked before anything on
// disk changes) and the generator list.
class GameStateMenu : public GameStateWithUI, public IMenuScreens {
public:
    explicit GameStateMenu(UIRenderer& uiRenderer);
    ~GameStateMenu() override;
    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    void Enter() override;
    void InitialEnter() override;
    void Leave() override;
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

    // ---- the title screen's buttons
    void onNewGameClicked(bool pressed);
    void onLoadGameClicked(bool pressed);
    void onMultiplayerClicked(bool pressed);
    void onOptionsClicked(bool pressed);
    void onExitClicked(bool pressed);

    // ---- IMenuScreens
    void hideDialogs(bool alsoMainButtons) override;
    void showMenuButtons() override;
    void resetLobby() override;
    void showLobby() override;
    void reopenNewGameDialog() override { onNewGameClicked(true); }
    void reopenLoadGameDialog() override { onLoadGameClicked(true); }
    std::vector<std::wstring> generatorNames() const override { return generators.names; }
    int generatorVersion() const override { return generators.version; }

    // ---- from the playing state's network events while the menu shows
    // The server started the match: the lobby enters the world.
    void requestMatchStart();
    // The match ended: the lobby's ready button waits for the restart.
    void lockLobbyReadyButton();
    // A line the other players or the server said: the lobby's chat shows it.
    void showLobbyChatLine(const std::wstring& line);

    // The key the playing state binds to an action without the player's own
    // bindings (the options dialog's "default").
    std::wstring defaultPlayingKey(const std::wstring& action) const;

    MenuWorldLink& worldLink() { return link; }
    UIObject* getMenuRoot() const { return menuRoot; }
    UIObject* getMainButtons() const { return mainButtons; }
    UIButton* getResumeButton() const { return resumeButton; }
    UIButton* getTabButton(int index) const;
    UINewGameDialog* getNewWorldDialog() const { return newWorldDialog; }
    UILoadGameDialog* getLoadWorldDialog() const { return loadWorldDialog; }
    UIMultiplayerDialog* getMultiplayerDialog() const { return multiplayerDialog; }
    UIOptionsDialog* getOptionsDialog() const { return optionsDialog; }
    UILobby* getLobby() const { return lobby; }

    // Set by the network thread when the session's player list changed.
    std::atomic<bool> playerListChanged{false};

private:
    SaveGames saves() const;
    bool worldEntered() const;
    // A dialog in the root at the dialogs' place, added the first time.
    void place(UIObject* dialog);
    void saveOptions();

    MenuWorldLink link;
    // The playing state's bindings without the player's own, read once.
    mutable std::unique_ptr<InputSystem> playingDefaults;
    std::wstring chosenSavePath;
    GeneratorList generators;
    std::vector<std::wstring> backgroundPictures;
    int quit = 0;

    UIObject* menuRoot = nullptr;
    UIObject* mainButtons = nullptr;
    UIButton* tabButtons[5] = {};
    UIButton* resumeButton = nullptr;
    UISprite* background = nullptr;
    UINewGameDialog* newWorldDialog = nullptr;
    UILoadGameDialog* loadWorldDialog = nullptr;
    UIOptionsDialog* optionsDialog = nullptr;
    UIMultiplayerDialog* multiplayerDialog = nullptr;
    UILobby* lobby = nullptr;
};
