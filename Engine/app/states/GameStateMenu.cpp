/*
 * Runs the title screen: it builds the tabs once, creates each dialog and the lobby at their first
 * use, and afterwards only shows or hides them. Every tab handler first calls hideDialogs, so one
 * dialog is open at a time and changed options are saved on the way. Enter decides between the
 * tabs and the lobby from the playing state's session. Process starts what the dialogs queued,
 * updates the interface and input, and then keeps a world behind the menu ticking. Save-game calls
 * go to a SaveGames object made for each call.
 */
#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "ui/UIButton.h"
#include "ui/UIContainer.h"
#include "ui/UIDialogStyle.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UILobby.h"
#include "ui/UIChatWindow.h"
#include "ui/UIManager.h"
#include "ui/UIMultiplayerDialog.h"
#include "ui/UINewGameDialog.h"
#include "ui/UIOptionsDialog.h"
#include "ui/UIPlayerList.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <filesystem>
#include <map>

namespace {
constexpr float kOncePerClick = InputSystem::kOncePerPress;
// Where every dialog and the lobby sit on the title screen.
constexpr float kDialogX = 255.0f, kDialogY = 240.0f, kDialogW = 1524.0f, kDialogH = 679.0f;

struct Tab {
    float x;
    const char* icon;
    float iconX, iconY, iconW, iconH;
    const wchar_t* caption;
};
// InitialEnter pairs these rows with its click handlers by index, so both arrays must keep the
// same order.
const Tab kTabs[5] = {
    {196.0f, "ui/MainMenu/new_game.png", 100.0f, 80.0f, 97.0f, 72.0f, L"New World"},
    {513.0f, "ui/MainMenu/load_game.png", 100.0f, 80.0f, 97.0f, 72.0f, L"Load World"},
    {826.0f, "ui/MainMenu/multiplayer.png", 60.0f, 90.0f, 185.0f, 40.0f, L"Multiplayer"},
    {1153.0f, "ui/MainMenu/options.png", 90.0f, 90.0f, 126.0f, 40.0f, L"Options"},
    {1470.0f, "ui/MainMenu/exit_game.png", 100.0f, 80.0f, 97.0f, 72.0f, L"Exit"},
};

// The new sprite is handed to the parent's tree; the returned pointer is for later access, not for
// deleting.
UISprite* picture(UIObject* parent, float x, float y, float w, float h, const char* path) {
    auto* sprite = new UISprite();
    sprite->Initialize(x, y, w, h);
    sprite->setTexture(path);
    sprite->opacity() = 1.0f;
    parent->addChild(sprite);
    return sprite;
}

UIStaticText* cornerText(UIContainer* root, float x, float y, const std::wstring& text) {
    auto* label = new UIStaticText();
    label->Initialize(x, y, 0.0f, 0.0f);
    label->setFont(L"FreeSans", 12);
    const float colour[4] = {0.941f, 0.902f, 0.549f, 1.0f};
    std::copy(colour, colour + 4, label->color);
    label->setText(text);
    root->addChild(label);
    return label;
}
}  // namespace

GameStateMenu::GameStateMenu(UIRenderer& uiRenderer) : GameStateWithUI(uiRenderer), link(*globals) {}

// The widgets belong to the UI manager's tree, which the base deletes.
GameStateMenu::~GameStateMenu() = default;

int GameStateMenu::Initialize() {
    setupInput([this](InputSystem& in) {
        bindStateSwitches(in);
        in.bind(
            L"Quit Game", [this](bool pressed) { onExitClicked(pressed); }, kOncePerClick);
    });
    setupUI();
    // Without a configuration both the picture list and the generator list stay empty, and the
    // menu still comes up.
    if (const GameConfig* config = globals->gameConfig) {
        std::error_code ec;
        const std::filesystem::path folder(toNarrow(config->getAssetPath(L"ui/textures/backgrounds")));
        std::vector<std::wstring> found;
        // With the error code a folder that cannot be opened gives an empty iteration where the
        // constructor would otherwise throw.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec))
                found.push_back(L"ui/textures/backgrounds/" + entry.path().filename().wstring());
        // Directory iteration has no guaranteed order; sorting gives the same list on every run.
        std::sort(found.begin(), found.end());
        backgroundPictures = std::move(found);
        generators.load(config->getAssetPath(L"Data/Generation/generation.txt"));
    }
    // The lobby shows what the session's players say.
    link.chatSink = [this](const std::wstring& line) { showLobbyChatLine(line); };
    return 0;
}

void GameStateMenu::InitialEnter() {
    UIContainer* root = ui->getRoot();
    auto* rootPanel = new UIContainer();
    rootPanel->Initialize(0.0f, 0.0f, 1920.0f, 1080.0f);
    root->addChild(rootPanel);
    menuRoot = rootPanel;
    background = picture(menuRoot, 0.0f, 0.0f, 1920.0f, 1080.0f, "ui/MainMenu/bg_texture.png");
    picture(menuRoot, 0.0f, 198.0f, 1920.0f, 684.0f, "ui/MainMenu/bg_image.png");
    picture(menuRoot, 0.0f, 0.0f, 1920.0f, 1080.0f, "ui/MainMenu/frame.png");

    auto* buttons = new UIContainer();
    buttons->Initialize(0.0f, 0.0f, 1920.0f, 1080.0f);
    menuRoot->addChild(buttons);
    mainButtons = buttons;
    // One handler for each row of kTabs, in the same order: index 0 is "New World" and index 4 is
    // "Exit".
    void (GameStateMenu::*const clicks[5])(bool) = {&GameStateMenu::onNewGameClicked, &GameStateMenu::onLoadGameClicked,
                                                    &GameStateMenu::onMultiplayerClicked,
                                                    &GameStateMenu::onOptionsClicked, &GameStateMenu::onExitClicked};
    for (int i = 0; i < 5; ++i) {
        const Tab& tab = kTabs[i];
        auto* button = new UIButton();
        button->Initialize(tab.x, -45.0f, 312.0f, 226.0f);
        button->setTexture("ui/MainMenu/tab_backer.png");
        // Copied into the lambda, because the array and the loop index are gone by the time the
        // button is clicked.
        const auto click = clicks[i];
        button->bindInput(
            L"LClick", [this, click](bool p) { (this->*click)(p); }, kOncePerClick);
        picture(button, tab.iconX, tab.iconY, tab.iconW, tab.iconH, tab.icon);
        // The tab's name under its picture.
        const float offset[2] = {0.0f, 52.0f};
        button->setText(tab.caption, L"Devinne Swash", 20, offset);
        mainButtons->addChild(button);
        tabButtons[i] = button;
    }

    resumeButton = new UIButton();
    resumeButton->Initialize(827.0f, 180.0f, 267.0f, 46.0f);
    resumeButton->setTexture("ui/MainMenu/button2_up.png");
    const float resumeOffset[2] = {0.0f, -3.0f};
    resumeButton->setText(L"Resume Game", L"Devinne Swash", 20, resumeOffset);
    resumeButton->bindInput(
        L"LClick", [this](bool p) { switchGameStateToThree(p); }, kOncePerClick);
    // Starts hidden; Enter and showMenuButtons reveal it once a world has been entered.
    resumeButton->hide();
    menuRoot->addChild(resumeButton);

    cornerText(root, 1692.0f, 942.0f, L"Halvane");
    cornerText(root, 1632.0f, 967.0f,
               std::wstring(L"Vorrick - Alpha v0.5.3918 ") + (sizeof(void*) == 8 ? L"64-bit" : L"32-bit"));
    // Below the dialogs and the lobby, clear of their buttons.
    addNoticeBox(928.0f);
}

bool GameStateMenu::worldEntered() const {
    const GameStatePlaying* playing = globals->playingState;
    return playing && playing->hasEnteredWorld();
}

// Chooses what the menu shows. With no entered world the tabs appear and "Resume Game" is hidden.
// With a world hosted for others both appear. With an entered single-player or joined world the
// lobby takes the place of both.
void GameStateMenu::Enter() {
    GameStateWithUI::Enter();
    hideDialogs(false);
    mainButtons->show();
    resumeButton->setHidden(!worldEntered());
    const GameStatePlaying* playing = globals->playingState;
    if (worldEntered()) {
        const PlayingSession* session = playing->getSession();
        const bool hostsForOthers = session && session->getSettings().mode == PlayingSession::Mode::Hosted;
        if (hostsForOthers) {
            resumeButton->show();
        } else {
            resumeButton->hide();
            mainButtons->hide();
            // A match that ended while the lobby was out of sight still has to lock its ready
            // button before the lobby is shown again.
            if (lobby && playing->isMatchEnded())
                lobby->lockReadyButton();
            showLobby();
        }
    } else if (lobby) {
        lobby->returnToMenu(true);
    }
}

void GameStateMenu::Leave() {
    // Done before the base leaves, so that options still open are saved and the focus and input
    // overrides are cleared while this state is current.
    hideDialogs(false);
    GameStateWithUI::Leave();
}

LRESULT GameStateMenu::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = input ? input->handleRawInput(message, lParam) : -1;
    if (ui)
        result = ui->handleMessage(message, wParam);
    return result;
}

int GameStateMenu::Process() {
    markFrameStart();
    // What the dialogs asked for last frame starts before the lobby looks.
    link.startPending();
    ui->Process();
    input->updateCursor();
    input->update();
    // The flag stays set while the lobby or the session is missing, so a change reported early is
    // shown as soon as both exist.
    if (playerListChanged.load() && lobby) {
        const PlayingSession* session = globals->playingState ? globals->playingState->getSession() : nullptr;
        if (session) {
            lobby->refreshPlayers();
            playerListChanged.store(false);
        }
    }
    // A world left running behind the menu keeps being served.
    if (GameStatePlaying* playing = globals->playingState) {
        const Timer* timer = globals->timer;
        playing->tickBehindMenu(timer ? timer->getDelta() * double(timer->timeScale) : 0.0);
    }
    // Stays 0 until an exit click or the quit key sets it; the value is handed to the caller every
    // frame.
    return quit;
}

int GameStateMenu::Render() {
    renderUIFrame();
    holdFrame();
    return 0;
}

// ---------------------------------------------------------------- tabs

UIButton* GameStateMenu::getTabButton(int index) const {
    return index >= 0 && index < 5 ? tabButtons[index] : nullptr;
}

// Called once for each dialog, right after its creation. Later clicks reuse the widget, so it must
// not be added to the root again.
void GameStateMenu::place(UIObject* dialog) {
    dialog->Initialize(kDialogX, kDialogY, kDialogW, kDialogH);
    ui->addUIObject(dialog);
}

// Like the other tab handlers this ignores the release of the button and does nothing without a
// configuration, which the dialogs take by reference.
void GameStateMenu::onNewGameClicked(bool pressed) {
    if (!pressed || !globals->gameConfig)
        return;
    UIDialogStyle::click();
    hideDialogs(false);
    if (!newWorldDialog) {
        newWorldDialog =
            new UINewGameDialog(*this, link, *globals->gameConfig, SaveGameFolder(toNarrow(saves().getFolder())));
        place(newWorldDialog);
    } else {
        newWorldDialog->hide();
    }
    newWorldDialog->show();
}

void GameStateMenu::onLoadGameClicked(bool pressed) {
    if (!pressed || !globals->gameConfig)
        return;
    UIDialogStyle::click();
    hideDialogs(false);
    if (!loadWorldDialog) {
        loadWorldDialog =
            new UILoadGameDialog(*this, link, *globals->gameConfig, SaveGameFolder(toNarrow(saves().getFolder())));
        place(loadWorldDialog);
    } else {
        // The dialog outlives its first showing, so its list is read again here; saves may have
        // been created or deleted since.
        loadWorldDialog->refreshList();
    }
    loadWorldDialog->show();
}

void GameStateMenu::onMultiplayerClicked(bool pressed) {
    if (!pressed || !globals->gameConfig)
        return;
    UIDialogStyle::click();
    hideDialogs(false);
    if (!multiplayerDialog) {
        multiplayerDialog = new UIMultiplayerDialog(*this, link, *globals->gameConfig);
        place(multiplayerDialog);
    }
    multiplayerDialog->show();
}

void GameStateMenu::onOptionsClicked(bool pressed) {
    if (!pressed || !globals->gameConfig)
        return;
    UIDialogStyle::click();
    hideDialogs(false);
    if (!optionsDialog) {
        optionsDialog = new UIOptionsDialog(*globals->gameConfig,
                                            [this](const std::wstring& action) { return defaultPlayingKey(action); });
        place(optionsDialog);
    }
    optionsDialog->show();
}

void GameStateMenu::onExitClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    quit = 1;
}

void GameStateMenu::showLobby() {
    if (!globals->gameConfig)
        return;
    // This hides an existing lobby together with the dialogs, which is why the lobby is shown only
    // at the end.
    hideDialogs(true);
    if (!lobby) {
        GameStatePlaying* playing = globals->playingState;
        lobby = new UILobby(link, *this, *globals->gameConfig, playing ? playing->getChatCommands() : nullptr);
        place(lobby);
    }
    lobby->show();
}

// The common reset before any change of screen. Dialogs are hidden, not destroyed, and pointers
// still null are skipped, so it may run before a dialog was ever opened. The tabs and "Resume
// Game" go only when asked for.
void GameStateMenu::hideDialogs(bool alsoMainButtons) {
    // Leaving the options keeps what was changed, key bindings included.
    if (optionsDialog && !optionsDialog->hidden)
        saveOptions();
    for (UIObject* dialog :
         std::initializer_list<UIObject*>{loadWorldDialog, newWorldDialog, optionsDialog, multiplayerDialog, lobby})
        if (dialog)
            dialog->hide();
    if (alsoMainButtons) {
        if (mainButtons)
            mainButtons->hide();
        if (resumeButton)
            resumeButton->hide();
    }
    clearUIFocus();
    if (input) {
        input->overrideCallbacks = nullptr;
        input->overrideIntervals = nullptr;
    }
}

void GameStateMenu::showMenuButtons() {
    if (mainButtons)
        mainButtons->show();
    if (resumeButton)
        resumeButton->setHidden(!worldEntered());
}

// Returns the existing lobby to its state before a handshake, clearing its players and chat,
// without destroying or hiding the widget. Before the lobby's first showing there is nothing to
// reset.
void GameStateMenu::resetLobby() {
    if (!lobby)
        return;
    lobby->handshakeSent = false;
    lobby->lobbyOpen = false;
    lobby->entered = false;
    lobby->lobbyState = 0;
    lobby->readyLocked = false;
    lobby->restartPending = false;
    lobby->startRequested.store(false);
    lobby->stopCountdown();
    if (lobby->playerList) {
        lobby->playerList->clear();
        lobby->playerList->refresh();
    }
    if (lobby->chatWindow)
        lobby->chatWindow->clear();
}

void GameStateMenu::requestMatchStart() {
    // Only raises a flag for the lobby to act on, so a repeated request changes nothing more. A
    // request made before the lobby exists is dropped.
    if (lobby)
        lobby->startRequested.exchange(true);
}

void GameStateMenu::lockLobbyReadyButton() {
    if (lobby)
        lobby->lockReadyButton();
}

void GameStateMenu::showLobbyChatLine(const std::wstring& line) {
    if (lobby && lobby->chatWindow)
        lobby->chatWindow->addMessage(line);
}

// A failed write is logged and shown to the player. The values in memory are not rolled back, so
// they stay in force for this run.
void GameStateMenu::saveOptions() {
    if (GameConfig* config = globals->gameConfig)
        if (!config->save()) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityError,
                                                             L"The options could not be saved.\n");
            globals->notices.post(L"The options could not be saved: they last until the game ends.");
        }
}

std::wstring GameStateMenu::defaultPlayingKey(const std::wstring& action) const {
    GameConfig* config = globals->gameConfig;
    if (!config)
        return {};
    // The playing state's bindings as the file gives them: the player's own
    // are set aside while they are read.
    if (!playingDefaults) {
        std::map<std::wstring, std::wstring> own;
        // The swap leaves the configuration with no player bindings while the defaults load, and
        // the second swap puts them back. Because the result is cached, later calls do not touch
        // the configuration.
        own.swap(config->userKeybinds);
        playingDefaults = std::make_unique<InputSystem>(nullptr);
        playingDefaults->loadBindings(L"Config/keybinds.txt", L"Playing");
        own.swap(config->userKeybinds);
    }
    return playingDefaults->getKeybindForAction(action);
}

// ---------------------------------------------------------------- save games

SaveGames GameStateMenu::saves() const {
    // Built anew on each call, so a changed save folder counts from the next operation on. Without
    // a configuration the folder is empty.
    const GameConfig* config = globals->gameConfig;
    return SaveGames(config ? config->saveFolder : std::wstring());
}

std::wstring GameStateMenu::createSaveGame(const std::wstring& name) {
    const std::wstring path = saves().createSaveGame(name);
    // Searching back from position 0 tests only the start of the text, so ":Error:" further inside
    // a path does not count. A failed creation leaves the earlier chosen path as it was.
    if (path.rfind(L":Error:", 0) != 0)
        chosenSavePath = path;
    return path;
}

bool GameStateMenu::setSaveGamePath(const std::wstring& name) {
    const std::wstring path = saves().pathFor(name);
    // An empty path means the name gave no usable folder; the earlier choice then stays.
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
    // The path of the entered world goes along so that its folder can be refused; it is empty when
    // no world is entered.
    const std::wstring running = playing && playing->hasEnteredWorld() ? playing->getSaveGamePath() : std::wstring();
    return saves().deleteSaveGame(name, running);
}

bool GameStateMenu::saveGameExists(const std::wstring& name) const {
    return saves().saveGameExists(name);
}

// Returns true once a session exists. The name is checked before hostLocalGame, because that call
// closes the running session even when the new one then fails to start.
bool GameStateMenu::startWorld(const std::wstring& name, bool hostForOthers) {
    GameStatePlaying* playing = globals->playingState;
    if (!playing || !SaveGames::isValidName(name))
        return false;
    playing->hostLocalGame(name, hostForOthers);
    // hostLocalGame returns nothing; a failed start shows only in the missing session, and the
    // menu then stays in front.
    if (!playing->getSession())
        return false;
    if (globals->changeState)
        globals->changeState(2);
    return true;
}
