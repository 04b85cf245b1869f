/*
 * Checks the menu dialogs for new, loaded, joined and configured games, and the rules beneath them
 * for seeds, world names and the save folder. Tests fill the boxes, call the dialogs' click
 * handlers directly with true for a press, and read the outcome from the configuration, the two
 * fakes and a real temporary folder. The fake menu records which screens were asked for, and the
 * fake world records path, seed and hosting. Button states follow the boxes and selections only
 * once a frame has run. The dialogs keep working on the fixture's objects, so settings they read
 * on opening are made before they are created.
 */
#include "MenuFakes.h"
#include "UITestFixture.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "support/TempFolder.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIContainer.h"
#include "ui/UIInputBox.h"
#include "ui/UIItemListBox.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UIMultiplayerDialog.h"
#include "ui/UINewGameDialog.h"
#include "ui/UIOptionsDialog.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "ui/UIStaticText.h"
#include "ui/UIYesNoDialog.h"
#include <fstream>

namespace fs = std::filesystem;

namespace {
// A temporary save folder, a configuration of defaults and the two fakes.
class DialogTest : public UITest {
protected:
    // The folder is made on disk before any dialog looks into it. The global configuration pointer
    // refers to a member here, which is why the destructor clears it.
    DialogTest() : config(GameConfig::DefaultsOnly{}), saves(folder.path / "Saves") {
        fs::create_directories(folder.path / "Saves");
        EngineGlobals::getInstance()->gameConfig = &config;
    }
    ~DialogTest() override { EngineGlobals::getInstance()->gameConfig = nullptr; }
    // Opens the dialog with the present settings, so a test changes config or menu first. A second
    // call adds another dialog and leaves the first in place.
    UINewGameDialog* newGame() {
        auto* d = new UINewGameDialog(menu, world, config, saves);
        d->Initialize(255, 240, 1524, 679);
        manager->addUIObject(d);
        return d;
    }
    // Declared before saves, which is built from its path: members are initialised in the order
    // they are declared and destroyed in reverse.
    TempFolder folder;
    GameConfig config;
    SaveGameFolder saves;
    FakeMenu menu;
    FakeWorld world;
};
}

TEST(SeedRule, NumbersAreTakenAndEverythingElseHashed) {
    // Pins the hash to a known value. With a different hash, a seed typed as a word would no
    // longer give the same number.
    EXPECT_EQ(hashString(L"abc"), 2101219223u);
    struct Case {
        const wchar_t* text;
        int32_t seed;
    };
    const Case cases[] = {
        {L"12345", 12345},
        {L"-7", -7},
        {L"+9", 9},
        {L"0", 0},
        {L"-2147483648", INT32_MIN},
        {L"abc", static_cast<int32_t>(2101219223u)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UINewGameDialog::seedFromText(c.text, 99), c.seed) << c.text;
    // Each one just misses being a number: a sign without digits, a letter after the digits, a
    // leading space, and 2147483648, one more than an int32_t holds. The smallest value,
    // -2147483648, still fits and is taken as it is above.
    for (const wchar_t* hashed : {L"+", L"12a", L" 12", L"2147483648", L"forest"})
        EXPECT_EQ(UINewGameDialog::seedFromText(hashed, 99), static_cast<int32_t>(hashString(hashed))) << hashed;
    // 0x100000005 is 2 to the power of 32 plus 5, so cutting it to 32 bits leaves 5.
    EXPECT_EQ(UINewGameDialog::seedFromText(L"", 0x100000005LL), 5) << "the clock's low 32 bits";
}

TEST(WorldNames, OnlyPlainFolderNamesAreAccepted) {
    // Covers the empty name, the two names that point to a folder itself or its parent, both kinds
    // of separator, control characters and blanks at either end.
    for (const wchar_t* bad :
         {L"", L".", L"..", L"a/b", L"a\\b", L"../up", L"tab\there", L"bell\x07", L" lead", L"trail ", L"\x7f"})
        EXPECT_FALSE(SaveGameFolder::isValidWorldName(bad)) << toNarrow(bad);
    EXPECT_FALSE(SaveGameFolder::isValidWorldName(std::wstring(256, L'a')));
    // The limit counts bytes, not characters: this letter takes two bytes, so 128 of them are one
    // over 255.
    EXPECT_FALSE(SaveGameFolder::isValidWorldName(std::wstring(128, L'\x00e9'))) << "256 bytes as UTF-8";
    // The longest name allowed. Three dots pass as well, since only one or two dots have a meaning
    // as a path.
    const std::wstring longest(255, L'a');
    for (const std::wstring& good : {std::wstring(L"World 1"), std::wstring(L"a.b"), std::wstring(L"..."),
                                     std::wstring(L"\x00c6r\x00f8"), longest})
        EXPECT_TRUE(SaveGameFolder::isValidWorldName(good)) << toNarrow(good);
}

TEST_F(DialogTest, TheSaveFolderRefusesDeletesOutsideItAndOfTheRunningWorld) {
    fs::create_directories(folder.path / "Outside" / "keep");
    fs::create_directories(folder.path / "Saves" / "Mine" / "region");
    std::ofstream(folder.path / "Saves" / "Mine" / "savedata.dat") << "x";
    // A link that sits inside the save folder but leads out of it. Its name is plain, so the name
    // rule alone would let the delete through.
    fs::create_directory_symlink(folder.path / "Outside", folder.path / "Saves" / "Link");
    for (const wchar_t* refused : {L"..", L"../Outside", L"Link", L"Missing", L""})
        EXPECT_FALSE(saves.remove(refused, L"")) << toNarrow(refused);
    EXPECT_TRUE(fs::exists(folder.path / "Outside" / "keep"));
    // The running world is given as a full path, while remove takes a bare name; the two have to
    // be recognised as the same folder. An empty path means that no world is running.
    const std::wstring running = toWide((folder.path / "Saves" / "Mine").string());
    EXPECT_FALSE(saves.remove(L"Mine", running)) << "never the running world";
    EXPECT_TRUE(fs::exists(folder.path / "Saves" / "Mine" / "savedata.dat"));
    EXPECT_TRUE(saves.remove(L"Mine", L""));
    EXPECT_FALSE(fs::exists(folder.path / "Saves" / "Mine"));
    // A refused name gives back an empty path and makes nothing, not even the first part of "a/b".
    // That is checked before the test makes its own folder "a".
    EXPECT_TRUE(saves.create(L"..").empty());
    EXPECT_TRUE(saves.create(L"a/b").empty());
    EXPECT_FALSE(fs::exists(folder.path / "Saves" / "a"));
    fs::create_directories(folder.path / "Saves" / "b");
    fs::create_directories(folder.path / "Saves" / "a");
    std::ofstream(folder.path / "Saves" / "file.txt") << "x";
    // Only folders are listed, so file.txt is missing. They come sorted although b was made before
    // a, with the capital L ahead of the small letters. The link is listed even though it cannot
    // be deleted.
    EXPECT_EQ(saves.list(), (std::vector<std::wstring>{L"Link", L"a", L"b"}));
}

// A survival world is offered the content's survival generator, and only
// the content's generators; a content without it offers its first.
TEST_F(DialogTest, TheGeneratorChoiceIsTheContents) {
    config.gameMode = 1;
    UINewGameDialog* d = newGame();
    EXPECT_EQ(world.generator, L"Survival");
    EXPECT_EQ(d->generatorButton->getText(), L"Survival");
    // This list lacks the survival generator, so the next dialog falls back to the first entry,
    // Islands.
    menu.generators = {L"Islands", L"Creative"};
    newGame();
    EXPECT_EQ(world.generator, L"Islands");
    config.gameMode = 0;
}

TEST_F(DialogTest, StartingANewWorldSeedsItAndHandsOverToTheLobby) {
    UINewGameDialog* d = newGame();
    EXPECT_EQ(d->worldNameBox->getText(), L"World 1");
    EXPECT_EQ(world.generator, L"Creative");
    EXPECT_EQ(world.generatorVersion, 4);
    EXPECT_TRUE(d->mapSizeRow->hidden) << "no \"Map Size\" caption without its value";
    d->seedBox->setText(L"12345");
    // 0 is no usable number of players: the configuration ends up with a limit of 10 and a minimum
    // of 1.
    d->playerLimitBox->setText(L"0");
    d->playersRequiredBox->setText(L"0");
    d->onStartGameClicked(true);
    EXPECT_TRUE(fs::is_directory(folder.path / "Saves" / "World 1"));
    EXPECT_EQ(world.path, toWide((folder.path / "Saves" / "World 1").string()));
    EXPECT_EQ(world.seed, 12345);
    EXPECT_TRUE(world.seeded);
    EXPECT_EQ(world.hosts, 1);
    EXPECT_EQ(config.maxPlayers, 10);
    EXPECT_EQ(config.minPlayers, 1);
    // The whole list is compared, so both the order and the absence of other calls count: the
    // lobby is reset before it is shown.
    EXPECT_EQ(menu.calls, (std::vector<std::wstring>{L"resetLobby", L"showLobby"}));

    // "0" keeps the previous seed; empty digit boxes keep the settings.
    world.seed = 77;
    // A new name is needed, because the folder "World 1" now exists and would bring up the
    // question about overwriting.
    d->worldNameBox->setText(L"Second");
    d->seedBox->setText(L"0");
    config.maxPlayers = 6;
    d->playerLimitBox->setText(L"");
    d->onStartGameClicked(true);
    EXPECT_EQ(world.seed, 77);
    EXPECT_EQ(config.maxPlayers, 6);
}

TEST_F(DialogTest, RefusedNamesAndFailedFoldersStartNothing) {
    UINewGameDialog* d = newGame();
    fs::create_directories(folder.path / "Saves" / "Keep" / "data");
    // Refusal has to come before anything is touched: the running world is not disconnected, no
    // question is asked and the existing folder keeps its contents.
    for (const wchar_t* bad : {L"..", L"../Keep", L" Keep", L"a/b"}) {
        d->worldNameBox->setText(bad);
        d->onStartGameClicked(true);
        EXPECT_EQ(world.disconnects, 0) << "a running world is left alone";
        EXPECT_EQ(d->confirmDialog, nullptr);
        EXPECT_FALSE(d->errorText->hidden);
    }
    EXPECT_TRUE(fs::exists(folder.path / "Saves" / "Keep" / "data"));
    EXPECT_EQ(world.hosts, 0);

    // The save folder cannot be made (a file stands where it would go).
    fs::remove_all(folder.path / "Saves");
    // With a plain file in place of the folder, the name is valid but creating the world fails.
    // The start must stop there and bring the dialog back.
    std::ofstream(folder.path / "Saves") << "not a folder";
    d->worldNameBox->setText(L"Fresh");
    d->onStartGameClicked(true);
    EXPECT_EQ(world.hosts, 0) << "no start into the previous world's folder";
    EXPECT_FALSE(menu.called(L"showLobby"));
    EXPECT_TRUE(menu.called(L"reopenNewGame"));
}

// The first start only asks. No leaves the files and the typed name as they were, so the same
// start can be tried again; yes replaces the folder by an empty one and goes on to the lobby.
TEST_F(DialogTest, AnExistingWorldIsOverwrittenOnlyAfterYes) {
    UINewGameDialog* d = newGame();
    fs::create_directories(folder.path / "Saves" / "Old");
    std::ofstream(folder.path / "Saves" / "Old" / "savedata.dat") << "old";
    d->worldNameBox->setText(L"Old");
    d->onStartGameClicked(true);
    ASSERT_NE(d->confirmDialog, nullptr);
    EXPECT_EQ(d->confirmDialog->message->text, L"\"Old\" already exists!  Overwrite?");
    EXPECT_TRUE(menu.called(L"hideAll"));
    d->confirmDialog->noCallback(true);
    EXPECT_EQ(d->confirmDialog, nullptr);
    EXPECT_TRUE(menu.called(L"reopenNewGame"));
    EXPECT_TRUE(fs::exists(folder.path / "Saves" / "Old" / "savedata.dat"));
    EXPECT_EQ(d->worldNameBox->getText(), L"Old");
    // The confirmation is closed from its own callback and so is deleted later, in a frame. After
    // that the new game dialog is the root's only child.
    frameAt(5, 5);
    EXPECT_EQ(manager->getRoot()->children.size(), 1u) << "the confirmation went at the frame's end";

    d->onStartGameClicked(true);
    d->confirmDialog->yesCallback(true);
    EXPECT_FALSE(fs::exists(folder.path / "Saves" / "Old" / "savedata.dat"));
    EXPECT_TRUE(fs::is_directory(folder.path / "Saves" / "Old"));
    EXPECT_TRUE(menu.called(L"showLobby"));
}

TEST_F(DialogTest, TheNewWorldOptionsCycle) {
    UINewGameDialog* d = newGame();
    d->worldNameBox->setText(L"");
    // The start button follows the name box during a frame, so each change of the text is followed
    // by one.
    frameAt(5, 5);
    EXPECT_EQ(d->startButton->buttonState, UIButton::eStateDisabled);
    d->worldNameBox->setText(L"W");
    frameAt(5, 5);
    EXPECT_EQ(d->startButton->buttonState, UIButton::eStateNormal);

    d->onGameModeClicked(true);
    EXPECT_EQ(config.gameMode, 1);
    EXPECT_FALSE(d->mapSizeRow->hidden);
    std::vector<std::wstring> sizes;
    // Four clicks on three sizes show the wrap: the choice passes Large, returns to Small and ends
    // on Medium, where it began to move. Each click also resets the world's centre, hence the
    // count of 4.
    for (int i = 0; i < 4; ++i) {
        d->onMapSizeClicked(true);
        sizes.push_back(d->mapSizeButton->getText());
    }
    EXPECT_EQ(sizes, (std::vector<std::wstring>{L"Medium", L"Large", L"Small", L"Medium"}));
    EXPECT_EQ(world.centreResets, 4);
    std::vector<std::wstring> generators;
    // Three clicks run once through the fake menu's three generators, and the last one shown is
    // also the one set in the world.
    for (int i = 0; i < 3; ++i) {
        d->onGeneratorClicked(true);
        generators.push_back(d->generatorButton->getText());
    }
    EXPECT_EQ(generators, (std::vector<std::wstring>{L"Survival", L"Islands", L"Creative"}));
    EXPECT_EQ(world.generator, L"Creative");
    d->onHostToggled(true);
    EXPECT_TRUE(world.hostingFlag);
    d->onHostToggled(true);
    EXPECT_FALSE(world.hostingFlag);
}

TEST_F(DialogTest, LoadingTakesTheSelectionOnlyOnTheButton) {
    // Made out of order on purpose: the list sorts them, so the rows are Alpha, Beta, Gamma.
    for (const char* name : {"Beta", "Alpha", "Gamma"})
        fs::create_directories(folder.path / "Saves" / name);
    world.path = L"/running/world";
    world.running = true;
    auto* d = new UILoadGameDialog(menu, world, config, saves);
    d->Initialize(255, 240, 1524, 679);
    manager->addUIObject(d);
    EXPECT_EQ(d->worldList->selectedText, L"Alpha") << "sorted, the first row selected";
    // Row 2 is Gamma. Selecting must leave world.path alone, since a world may be running from it;
    // the path changes when the load button is pressed.
    d->worldList->rows[2]->select(true);
    EXPECT_EQ(world.path, L"/running/world") << "a selection does not retarget the running world";
    frameAt(5, 5);
    EXPECT_EQ(d->loadButton->buttonState, UIButton::eStateNormal);

    // Deleting the running world's folder is refused and keeps the row.
    world.path = toWide((folder.path / "Saves" / "Gamma").string());
    d->onDeleteWorldClicked(true);
    ASSERT_NE(d->confirmDialog, nullptr);
    EXPECT_EQ(d->confirmDialog->message->text, L"Are you sure you want to delete \"Gamma\"?");
    // Even a yes does not delete the folder of a running world, and the row stays because the
    // folder does.
    d->confirmDialog->yesCallback(true);
    EXPECT_TRUE(fs::exists(folder.path / "Saves" / "Gamma"));
    EXPECT_EQ(d->worldList->rows.size(), 3u);

    // The path still names Gamma, but with no world running the same delete now goes through.
    world.running = false;
    d->onDeleteWorldClicked(true);
    d->confirmDialog->yesCallback(true);
    EXPECT_FALSE(fs::exists(folder.path / "Saves" / "Gamma"));
    EXPECT_EQ(d->worldList->rows.size(), 2u);
    frameAt(5, 5);
    // Deleting the row also clears the selection, so there is nothing to load or delete until a
    // row is chosen again.
    EXPECT_EQ(d->loadButton->buttonState, UIButton::eStateDisabled);
    EXPECT_EQ(d->deleteButton->buttonState, UIButton::eStateDisabled);

    // With Gamma gone, row 1 is Beta. Loading now sets the path, marks the world as seeded and
    // hosts it once.
    d->worldList->rows[1]->select(true);
    d->onLoadWorldClicked(true);
    EXPECT_EQ(world.path, toWide((folder.path / "Saves" / "Beta").string()));
    EXPECT_EQ(world.hosts, 1);
    EXPECT_TRUE(world.seeded);
    EXPECT_TRUE(menu.called(L"showLobby"));

    d->onSurvivalToggled(true);
    EXPECT_EQ(config.gameMode, 1);
    EXPECT_EQ(d->survivalCheckBox->checkState, UICheckBox::eChecked);
}

// The dialog fills its boxes from the configuration, so name and address are set before it is
// created. Accepted ports run from 1 to 65534; a refused one shows the error and starts no client.
TEST_F(DialogTest, JoiningStoresTheServerAndRefusesBadPorts) {
    config.playerName = L"Ana";
    config.lastIPAddress = L"10.0.0.2";
    auto* d = new UIMultiplayerDialog(menu, world, config);
    d->Initialize(255, 240, 1524, 679);
    manager->addUIObject(d);
    EXPECT_EQ(d->nameBox->getText(), L"Ana");
    for (const wchar_t* bad : {L"0", L"65535", L"70000", L""}) {
        d->portBox->setText(bad);
        d->onJoinGameClicked(true);
        EXPECT_FALSE(d->errorText->hidden) << toNarrow(bad);
        EXPECT_FALSE(world.client);
    }
    // The two ends of the range. A successful join also has to hide the error left by the refused
    // ports above.
    for (const wchar_t* edge : {L"1", L"65534"}) {
        d->portBox->setText(edge);
        d->onJoinGameClicked(true);
        EXPECT_TRUE(d->errorText->hidden) << toNarrow(edge);
        EXPECT_EQ(config.tcpPort, std::stoi(edge));
    }
    d->portBox->setText(L"6601");
    d->onJoinGameClicked(true);
    EXPECT_EQ(config.tcpPort, 6601);
    EXPECT_EQ(world.mode, IWorldLauncher::eModeRemote);
    // The test types no address, so the one joined comes from lastIPAddress in the configuration.
    EXPECT_EQ(world.connectedTo, L"10.0.0.2");
    EXPECT_TRUE(d->errorText->hidden);
    EXPECT_TRUE(menu.called(L"showLobby"));
    d->nameBox->setText(L"");
    frameAt(5, 5);
    EXPECT_EQ(d->joinButton->buttonState, UIButton::eStateDisabled);
}

TEST_F(DialogTest, OptionsCycleTheirSettingsAndRebindKeys) {
    config.viewDistance = 12;
    config.textureFilter = 0;
    config.userKeybinds = {{L"Space", L"Jump"}};
    auto* d = new UIOptionsDialog(config, [](const std::wstring&) { return std::wstring(L"W"); });
    d->Initialize(255, 240, 1524, 679);
    manager->addUIObject(d);
    // Opening the dialog plays one click and shows the input tab, so later checks on sounds must
    // compare with a count taken beforehand.
    EXPECT_EQ(std::count(renderer.sounds.begin(), renderer.sounds.end(), L"Click1"), 1);
    EXPECT_EQ(d->inputTabButton->texturePath, "ui/MainMenu/button_on.png");
    EXPECT_EQ(d->videoTabButton->texturePath, "ui/MainMenu/button_off.png");
    EXPECT_EQ(d->inputList->rows.size(), 17u);
    // 17 rows at ten to a page make 2 pages, so the row at index 10 is the first one hidden.
    EXPECT_EQ(d->inputList->pageCount, 2);
    EXPECT_TRUE(d->inputList->rows[10]->hidden);
    EXPECT_EQ(d->viewDistanceButton->getText(), L"View Distance: 12");
    // 12 is not one of the named distances, so the caption shows the number. The click leaves it
    // for the named setting Small, which is 5.
    d->onViewDistanceClicked(true);
    EXPECT_EQ(config.viewDistance, 5);
    EXPECT_EQ(d->viewDistanceButton->getText(), L"Small");
    std::vector<std::wstring> filters;
    // Seven clicks go once round the filter settings: the sixth gives the strongest, the seventh
    // is back at None, the caption for the 0 set above.
    for (int i = 0; i < 7; ++i) {
        d->onTextureFilterClicked(true);
        filters.push_back(d->textureFilterButton->getText());
    }
    EXPECT_EQ(filters.back(), L"None");
    EXPECT_EQ(filters[5], L"Anisotropic 16x");
    const auto clicks = std::count(renderer.sounds.begin(), renderer.sounds.end(), L"Click1");
    d->onCloudsClicked(true);
    d->onBloomClicked(true);
    d->onInvertMouseClicked(true);
    EXPECT_EQ(std::count(renderer.sounds.begin(), renderer.sounds.end(), L"Click1"), clicks) << "toggles are silent";
    EXPECT_EQ(config.invertMouse, true);
    d->onInvertMouseClicked(true);
    EXPECT_EQ(config.invertMouse, false);

    // An action keeps one key, so binding F to Jump drops Space.
    d->setUserKeybind(L"F", L"Jump");
    EXPECT_EQ(config.userKeybinds.count(L"Space"), 0u);
    // A key also keeps one action. F passes to Crouch, and since Space was dropped before, Jump is
    // left with no key at all.
    d->setUserKeybind(L"F", L"Crouch");
    EXPECT_EQ(config.userKeybinds[L"F"], L"Crouch");
    for (const auto& [key, action] : config.userKeybinds)
        EXPECT_NE(action, L"Jump");

    // Calls the slider's callback directly, without a drag. The slider's 0 to 1 maps to a
    // sensitivity of 0 to 0.04.
    d->mouseSensitivityBar->slider->valueCallback(1.0f);
    EXPECT_FLOAT_EQ(config.mouseSensitivity, 0.04f);
    d->mouseSensitivityBar->slider->valueCallback(0.0f);
    EXPECT_FLOAT_EQ(config.mouseSensitivity, 0.0f);
    // The reverse way, read when a dialog opens: 0.01 / 0.04 puts the new slider at 0.25.
    config.mouseSensitivity = 0.01f;
    auto* again = new UIOptionsDialog(config, nullptr);
    again->Initialize(255, 240, 1524, 679);
    manager->addUIObject(again);
    EXPECT_FLOAT_EQ(again->mouseSensitivityBar->slider->getValue(), 0.25f);
    d->showAudioTab(true);
    EXPECT_FALSE(d->audioList->hidden);
    EXPECT_TRUE(d->inputPanel->hidden);
}
