/*
 * Gathers the settings for a new world, prepares its save folder, starts the local host and enters
 * the lobby. A click on start checks the name and disconnects, then either goes straight to
 * startNewWorld or first asks about overwriting an existing world. Both ways meet in
 * startNewWorld, which reads the boxes at that moment. Game mode, generator and map size are
 * instead applied to config or the world as their buttons are clicked.
 */
#include "ui/UINewGameDialog.h"
#include <algorithm>
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "ui/IMenuScreens.h"
#include "ui/IWorldLauncher.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIInputBox.h"
#include "ui/UIItemListBox.h"
#include "ui/UIListBoxInputItem.h"
#include "ui/UIManager.h"
#include "ui/UIStaticText.h"
#include "ui/UIYesNoDialog.h"
#include "ui/UIContainer.h"
#include <ctime>

UINewGameDialog::UINewGameDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves)
    : UIWorldDialog(menu, world, config, std::move(saves)) {}

UINewGameDialog::~UINewGameDialog() = default;

// The whole text must be a number: spaces, trailing letters or a sign on its own give none.
std::optional<int32_t> UINewGameDialog::readWholeNumber(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        // Checking after each digit keeps the 64-bit value from overflowing. 2147483648 is let
        // through here because it is valid with a minus sign; the range test below rejects it
        // without one.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// "42" gives 42, while "12a" and "3000000000" are hashed, the latter because it does not fit 32
// bits. The clock value is cut to its low 32 bits.
int32_t UINewGameDialog::seedFromText(const std::wstring& text, int64_t clockSeconds) {
    if (text.empty())
        return static_cast<int32_t>(static_cast<uint32_t>(clockSeconds));
    if (auto n = readWholeNumber(text))
        return *n;
    return static_cast<int32_t>(hashString(text));
}

// Empty until the box exists, which callers treat as no name.
std::wstring UINewGameDialog::worldName() const {
    return worldNameBox ? worldNameBox->getText() : std::wstring();
}

void UINewGameDialog::onInitialize() {
    UIDialogStyle::addBackground(this);
    const float once = InputSystem::kOncePerPress;
    startButton = UIDialogStyle::bigButton(0, L"Start Game");
    startButton->bindInput(
        L"LClick", [this](bool p) { onStartGameClicked(p); }, once);
    addChild(startButton);
    optionList = UIDialogStyle::optionList();
    addChild(optionList);

    worldNameBox = UIDialogStyle::textBox();
    worldNameBox->setDefaultText(L"World 1");
    optionList->addItem(L"New World Name", worldNameBox);
    seedBox = UIDialogStyle::textBox();
    optionList->addItem(L"World Seed", seedBox);
    playerLimitBox = UIDialogStyle::textBox(true);
    playerLimitBox->setText(std::to_wstring(config.maxPlayers));
    optionList->addItem(L"Player Limit", playerLimitBox);
    playersRequiredBox = UIDialogStyle::textBox(true);
    playersRequiredBox->setText(std::to_wstring(config.minPlayers));
    optionList->addItem(L"Players Required", playersRequiredBox);

    gameModeButton = UIDialogStyle::valueButton(L"Creative Mode");
    gameModeButton->bindInput(
        L"LClick", [this](bool p) { onGameModeClicked(p); }, once);
    generatorButton = UIDialogStyle::valueButton(L"");
    generatorButton->bindInput(
        L"LClick", [this](bool p) { onGeneratorClicked(p); }, once);
    mapSizeButton = UIDialogStyle::valueButton(L"Small");
    mapSizeButton->bindInput(
        L"LClick", [this](bool p) { onMapSizeClicked(p); }, once);

    gameModeButton->setText(config.gameMode != 0 ? L"Survival Games" : L"Creative");
    // Only the content's generators are offered: the mode's own when the
    // content has it, else its first.
    const std::wstring wanted = config.gameMode != 0 ? L"Survival" : L"Creative";
    const auto names = menu.generatorNames();
    const auto found = std::find(names.begin(), names.end(), wanted);
    // With "Flat" and "Survival" on offer, survival mode picks index 1 and creative falls back to
    // 0. An empty list gives -1, and the wanted name is then still shown and passed to the world.
    generatorIndex = found != names.end() ? static_cast<int>(found - names.begin()) : names.empty() ? -1 : 0;
    const std::wstring generator = generatorIndex >= 0 ? names[static_cast<size_t>(generatorIndex)] : wanted;
    generatorButton->setText(generator);
    world.setGenerator(generator, menu.generatorVersion());
    optionList->addItem(L"Game Mode", gameModeButton);
    optionList->addItem(L"Generator", generatorButton);
    optionList->addItem(L"Map Size", mapSizeButton);
    // Must directly follow the "Map Size" addItem, since it takes whichever row was added last.
    mapSizeRow = optionList->rows.back();
    mapSizeRow->setHidden(config.gameMode == 0);

    addHostCheckBox(185.0f);

    errorText = UIDialogStyle::errorText();
    addChild(errorText);
}

int UINewGameDialog::Process() {
    controller.Process();
    if (!startButton)
        return 0;
    if (worldName().empty())
        UIDialogStyle::setEnabled(startButton, false);
    else if (startButton->buttonState == UIButton::eStateDisabled)
        UIDialogStyle::setEnabled(startButton, true);
    // Caption and row are set from config every frame, so they also follow a mode changed outside
    // this dialog.
    if (config.gameMode == 0) {
        gameModeButton->setText(L"Creative");
        mapSizeRow->hide();
    } else {
        gameModeButton->setText(L"Survival Games");
        mapSizeRow->show();
    }
    return 0;
}

// Does nothing before onInitialize has made the text.
void UINewGameDialog::showError(const std::wstring& text) {
    if (!errorText)
        return;
    errorText->setText(text);
    errorText->show();
}

void UINewGameDialog::onStartGameClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    // Refused before anything runs down, is created or is deleted.
    if (!SaveGameFolder::isValidWorldName(worldName())) {
        showError(L"That world name cannot be used as a folder name.");
        return;
    }
    if (errorText)
        errorText->hide();
    // Any current connection is closed before the save folders are looked at or changed.
    world.disconnect();
    UIDialogStyle::dropFocus();
    if (!saves.exists(worldName())) {
        startNewWorld();
        return;
    }
    // This call only asks; the start goes on in onOverwriteConfirmed or ends in
    // onOverwriteCancelled.
    ask(
        L"\"" + worldName() + L"\" already exists!  Overwrite?", [this](bool p) { onOverwriteConfirmed(p); },
        [this](bool p) { onOverwriteCancelled(p); });
}

void UINewGameDialog::onOverwriteConfirmed(bool) {
    UIDialogStyle::click();
    closeConfirmation();
    const std::wstring name = worldName();
    // The name is read from the box again, so an empty one must stop here before anything is
    // removed.
    if (name.empty())
        return;
    // The save path counts only while a world is running; otherwise remove gets an empty path.
    const std::wstring running = world.worldRunning() ? world.savePath() : std::wstring();
    if (!saves.remove(name, running)) {
        menu.showMenuButtons();
        menu.reopenNewGameDialog();
        // The message is set after the dialog has been reopened. The start ends here, so no new
        // world is put on top of the old folder.
        showError(L"The old world could not be deleted.");
        return;
    }
    startNewWorld();
}

void UINewGameDialog::onOverwriteCancelled(bool) {
    UIDialogStyle::click();
    closeConfirmation();
    menu.showMenuButtons();
    menu.reopenNewGameDialog();
}

// Expects the name to be checked already and any old folder of that name to be gone. The folder is
// created before settings change or the host starts, so a failure leaves both as they were.
void UINewGameDialog::startNewWorld() {
    const std::filesystem::path folder = saves.create(worldName());
    if (folder.empty()) {
        // Starting anyway would save into the previous world's folder.
        menu.showMenuButtons();
        menu.reopenNewGameDialog();
        showError(L"The world's folder could not be created.");
        return;
    }
    world.setSavePath(toWide(folder.string()));
    // Read before hosting starts. An empty box uses the current time, so worlds started at
    // different seconds get different seeds.
    const int32_t seed = seedFromText(seedBox->getText(), static_cast<int64_t>(std::time(nullptr)));
    // A box left empty or out of range keeps the setting it had.
    if (auto n = readWholeNumber(playerLimitBox->getText()))
        config.maxPlayers = *n == 0 ? 10 : *n;
    if (auto n = readWholeNumber(playersRequiredBox->getText()))
        config.minPlayers = *n == 0 ? 1 : *n;
    world.hostLocalGame();
    // A seed of 0 is not passed on, but setSeeded is called either way.
    if (seed != 0)
        world.setWorldSeed(seed);
    world.setSeeded(true);
    enterLobby();
}

// Config holds the mode and the caption only mirrors it. The size row is switched here at once,
// without waiting for Process.
void UINewGameDialog::onGameModeClicked(bool pressed) {
    if (!pressed)
        return;
    if (config.gameMode == 0) {
        gameModeButton->setText(L"Survival Games");
        config.gameMode = 1;
        mapSizeRow->show();
    } else {
        gameModeButton->setText(L"Creative");
        config.gameMode = 0;
        mapSizeRow->hide();
    }
}

void UINewGameDialog::onGeneratorClicked(bool pressed) {
    if (!pressed)
        return;
    // The list is fetched on each click, so the index is checked against its current length.
    const auto names = menu.generatorNames();
    if (names.empty())
        return;  // nothing to show: the caption stays
    ++generatorIndex;
    // Wraps after the last name: with three names, index 2 goes to 3 and then back to 0. From -1
    // the increment above gives 0, so the cast never sees a negative index.
    if (static_cast<unsigned>(generatorIndex) >= names.size())
        generatorIndex = 0;
    generatorButton->setText(names[static_cast<size_t>(generatorIndex)]);
    world.setGenerator(names[static_cast<size_t>(generatorIndex)], menu.generatorVersion());
}

void UINewGameDialog::onMapSizeClicked(bool pressed) {
    if (!pressed)
        return;
    // Cycles 5, 10, 20 and back to 5, going by the world's own value and not the caption. Any
    // other size is left unchanged.
    switch (world.mapSize()) {
        case 5:
            world.setMapSize(10);
            mapSizeButton->setText(L"Medium");
            break;
        case 10:
            world.setMapSize(20);
            mapSizeButton->setText(L"Large");
            break;
        case 20:
            world.setMapSize(5);
            mapSizeButton->setText(L"Small");
            break;
        default:
            break;
    }
}
