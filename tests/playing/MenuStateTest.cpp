// The main menu headless: its title screen, the dialogs its tabs open and
// what they hand the world link, with a temporary save folder and no world.
#include "app/states/GameStateMenu.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "render/BaseCamera.h"
#include "support/HeadlessStates.h"
#include "ui/UIButton.h"
#include "ui/UIInputBox.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UILobby.h"
#include "ui/UIMultiplayerDialog.h"
#include "ui/UINewGameDialog.h"
#include "ui/UIOptionsDialog.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "ui/UIStaticText.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Inside a tab above its picture, in design units.
constexpr float kTabY = 20.0f;
// The five numbers are the tabs' left edges, the same ones the title screen test checks, and 156
// is half the tab width of 312: tab 0 gives 196 + 156 = 352. There is no bounds check, so tab must
// be 0 to 4.
float tabCentre(int tab) {
    const float xs[] = {196, 513, 826, 1153, 1470};
    return xs[tab] + 156.0f;
}

// Builds a menu by hand and makes it the current state. The clock, renderer, configuration and
// temporary folder used here come from the base fixture.
class MenuStateTest : public HeadlessStates {
protected:
    // The playing state is cleared before the menu exists; its absence is what makes a start fall
    // back to the menu later. The window is set to 1920 by 1080 because click passes design units
    // straight through as client pixels, which needs a scale of one. Enter comes last, once the
    // global pointers name this menu.
    MenuStateTest() {
        g->playingState = nullptr;
        clock.advance(1.0);
        menu = std::make_unique<GameStateMenu>(renderer);
        menu->Initialize();
        menu->windowResize(1920, 1080);
        g->menuState = menu.get();
        g->currentState = menu.get();
        menu->Enter();
    }
    // The menu is destroyed here, before the base fixture is torn down, and the two global
    // pointers to it are then cleared so that they don't dangle into the next test.
    ~MenuStateTest() override {
        menu.reset();
        g->menuState = nullptr;
        g->currentState = nullptr;
    }
    // Moves the fake clock first and then runs one frame. The result is what the main loop would
    // see: the tests expect 0 to go on and 1 to end.
    int frame(double seconds = 1.0 / 60.0) {
        clock.advance(seconds);
        return frameOf(*menu);
    }
    // A left click at a design-space point, as the window reports it.
    void click(float x, float y) {
        // The click takes three frames: one with the cursor in place and the button still up, one
        // with the button going down, one with it going up. The final eKeyUp is set without a
        // frame, so the next click starts from a released button. Coordinates are cut to whole
        // pixels, and the three frame results are dropped.
        InputSystem* input = menu->getInputSystem();
        input->cursorClient = POINT{int(x), int(y)};
        frame();
        input->keyStates->state[1] = InputSystem::eKeyWentDown;
        frame();
        input->keyStates->state[1] = InputSystem::eKeyWentUp;
        frame();
        input->keyStates->state[1] = InputSystem::eKeyUp;
    }
    // A null widget counts as not shown. Just the widget's own flag is read, so a visible child of
    // a hidden parent would still count as shown.
    static bool shown(const UIObject* widget) { return widget && !widget->hidden; }
    fs::path saves() const { return folder.path / "Saves"; }

    std::unique_ptr<GameStateMenu> menu;
};

}  // namespace

TEST_F(MenuStateTest, TheTitleScreenTabsOpenTheirDialogsAndExitEndsTheLoop) {
    struct Tab {
        float x;
        const wchar_t* caption;
    };
    const Tab tabs[] = {
        {196, L"New World"}, {513, L"Load World"}, {826, L"Multiplayer"}, {1153, L"Options"}, {1470, L"Exit"}};
    // The tabs start 45 units above the top of the screen, which is why clicks are aimed at kTabY
    // and not at a tab's own y.
    for (int i = 0; i < 5; ++i) {
        const UIButton* b = menu->getTabButton(i);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->controller.position[0], tabs[i].x);
        EXPECT_FLOAT_EQ(b->controller.position[1], -45.0f);
        EXPECT_FLOAT_EQ(b->controller.size[0], 312.0f);
        EXPECT_EQ(b->getText(), tabs[i].caption);
        EXPECT_EQ(b->texturePath, "ui/MainMenu/tab_backer.png");
    }
    EXPECT_TRUE(shown(menu->getMainButtons()));
    EXPECT_FALSE(shown(menu->getResumeButton())) << "no world runs";

    // Each tab, clicked where it shows, opens its dialog in the dialogs'
    // place and closes the one before.
    auto open = [&](int tab) {
        click(tabCentre(tab), kTabY);
        // The order matches the tab numbers 0 to 3, so the index of the one visible dialog must
        // equal the clicked tab. Exit has no entry here, and open must not be called with 4.
        std::vector<const UIObject*> dialogs = {menu->getNewWorldDialog(), menu->getLoadWorldDialog(),
                                                menu->getMultiplayerDialog(), menu->getOptionsDialog()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shown(dialogs[size_t(i)]), i == tab) << "tab " << tab << ", dialog " << i;
        const UIObject* d = dialogs[size_t(tab)];
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->controller.position[0], 255.0f);
        EXPECT_FLOAT_EQ(d->controller.position[1], 240.0f);
        EXPECT_FLOAT_EQ(d->controller.size[0], 1524.0f);
        EXPECT_FLOAT_EQ(d->controller.size[1], 679.0f);
    };
    // The second 0 checks that a dialog which was closed by another tab opens again.
    for (int tab : {0, 1, 2, 3, 0})
        open(tab);
    EXPECT_EQ(frame(), 0);
    // click drops the results of its own frames, so the request to end must still be reported by
    // the frame run after it.
    click(tabCentre(4), kTabY);
    EXPECT_EQ(frame(), 1) << "Exit ends the main loop";
}

TEST_F(MenuStateTest, QuitGameEndsOnTheFrameItsKeyGoesDown) {
    InputSystem* input = menu->getInputSystem();
    EXPECT_EQ(frame(), 0);
    // The key state is written directly, without a message from the window, and the very next
    // frame must return 1: neither the release nor a second frame is needed.
    input->keyStates->state[InputSystem::parseKeyName(L"F10")] = InputSystem::eKeyWentDown;
    EXPECT_EQ(frame(), 1);
}

// The new-world dialog hands the link the typed name, the seed rule's seed,
// the generator, the mode and the size; the start waits for the lobby's
// first frame and, with no playing state, fails back to the menu.
TEST_F(MenuStateTest, ANewWorldGoesToTheLinkWithItsSettingsAndAFailedStartReturnsToTheMenu) {
    menu->onNewGameClicked(true);
    UINewGameDialog* d = menu->getNewWorldDialog();
    ASSERT_NE(d, nullptr);
    // The slash makes the name unusable as a folder. The refusal has to come before anything is
    // created, so the save folder is checked to be empty as well.
    d->worldNameBox->setText(L"a/b");
    d->onStartGameClicked(true);
    EXPECT_FALSE(menu->worldLink().hasPendingStart()) << "a name that is no folder name starts nothing";
    EXPECT_TRUE(shown(d->errorText));
    EXPECT_TRUE(fs::is_empty(saves()));

    const auto& names = menu->generatorNames();
    // With a single generator, a click on the generator button could not move to another name, and
    // the comparison with the button's text below would show little.
    ASSERT_GE(names.size(), 2u) << "the shipped generation file";
    d->worldNameBox->setText(L"Meadow");
    d->seedBox->setText(L"abc");
    // One click each moves the mode to 1 and the size to 10, the values expected below.
    d->onGameModeClicked(true);
    d->onMapSizeClicked(true);
    d->onGeneratorClicked(true);
    const std::wstring generator = d->generatorButton->getText();
    d->onStartGameClicked(true);
    MenuWorldLink& link = menu->worldLink();
    ASSERT_TRUE(link.hasPendingStart());
    // The settings are copied out before the next frame, which uses up the pending start.
    const PlayingSession::Settings s = link.pendingSettings();
    EXPECT_EQ(s.mode, PlayingSession::Mode::SinglePlayer);
    EXPECT_EQ(s.worldName, L"Meadow");
    // The expected number is below 2147483647, so the cast to a signed 32-bit seed leaves its
    // value unchanged.
    EXPECT_EQ(s.seed, int32_t(2101219223u)) << "the text's hash";
    EXPECT_EQ(s.gameMode, 1);
    EXPECT_EQ(s.worldSize, 10);
    EXPECT_EQ(s.generatorName, generator);
    EXPECT_EQ(s.generatorVersion, menu->generatorVersion());
    EXPECT_TRUE(fs::is_directory(saves() / "Meadow"));
    EXPECT_TRUE(shown(menu->getLobby()));
    EXPECT_FALSE(shown(menu->getMainButtons())) << "the lobby replaces the main buttons";

    // The link is pending until this frame. It then tries the start, drops it and swaps the lobby
    // for the main buttons again.
    frame();
    EXPECT_FALSE(link.hasPendingStart());
    EXPECT_FALSE(shown(menu->getLobby())) << "nothing could start: back to the menu";
    EXPECT_TRUE(shown(menu->getMainButtons()));
}

TEST_F(MenuStateTest, TheLoadDialogListsTheWorldsSortedAndLoadsTheSelectedOne) {
    // The folders are made in reverse order, so a list in order of creation would fail. The plain
    // text file beside them must not be listed, as a world is a folder.
    for (const char* name : {"Bay", "Atoll"})
        fs::create_directories(saves() / name);
    std::ofstream(saves() / "notes.txt") << "not a world";
    menu->onLoadGameClicked(true);
    UILoadGameDialog* d = menu->getLoadWorldDialog();
    ASSERT_NE(d, nullptr);
    auto rows = [&] {
        std::vector<std::wstring> out;
        for (const UIListBoxText* r : d->worldList->rows)
            out.push_back(r->text);
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"Atoll", L"Bay"}));

    // A world made since shows when the tab is pressed again.
    fs::create_directories(saves() / "Cove");
    // Row 1 of the sorted list is Bay. Going to another tab and back reads the folder again, so
    // the selection is checked by its text and not by a row pointer taken before.
    d->worldList->selectRow(d->worldList->rows[1]);
    menu->onNewGameClicked(true);
    menu->onLoadGameClicked(true);
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"Atoll", L"Bay", L"Cove"}));
    EXPECT_EQ(d->worldList->selectedText, L"Bay") << "the selection stays";
    EXPECT_FALSE(menu->worldLink().hasPendingStart()) << "selecting is not loading";

    // Loading uses the same pending start as a new world, told apart here by the name of the
    // selected row and a seed of 0.
    d->onLoadWorldClicked(true);
    ASSERT_TRUE(menu->worldLink().hasPendingStart());
    EXPECT_EQ(menu->worldLink().pendingSettings().worldName, L"Bay");
    EXPECT_EQ(menu->worldLink().pendingSettings().seed, 0) << "a saved world keeps its own seed";
}

TEST_F(MenuStateTest, JoiningTakesTheAddressAndAPortInRange) {
    menu->onMultiplayerClicked(true);
    UIMultiplayerDialog* d = menu->getMultiplayerDialog();
    ASSERT_NE(d, nullptr);
    d->nameBox->setText(L"Ada");
    d->addressBox->setText(L"192.0.2.7");
    // The largest 16-bit number is refused, and nothing becomes pending. The dialog keeps its
    // other fields, so correcting the port alone is enough for the second try.
    d->portBox->setText(L"65535");
    d->onJoinGameClicked(true);
    EXPECT_FALSE(menu->worldLink().hasPendingStart());
    d->portBox->setText(L"6601");
    d->onJoinGameClicked(true);
    ASSERT_TRUE(menu->worldLink().hasPendingStart());
    const PlayingSession::Settings s = menu->worldLink().pendingSettings();
    EXPECT_EQ(s.mode, PlayingSession::Mode::Join);
    EXPECT_EQ(s.address, "192.0.2.7");
    EXPECT_EQ(s.tcpPort, 6601);
    EXPECT_EQ(s.playerName, L"Ada");
    EXPECT_TRUE(shown(menu->getLobby()));
}

// A key rebound in the options is written to the user configuration when the
// dialog closes and is what the playing state's input binds; the default the
// dialog offers stays the file's. Sensitivity turns the camera at once.
TEST_F(MenuStateTest, OptionsKeepARebindingAndTheSensitivity) {
    menu->onOptionsClicked(true);
    UIOptionsDialog* d = menu->getOptionsDialog();
    ASSERT_NE(d, nullptr);
    // The new key lives in the dialog until it closes. The default is asked for right after, to
    // show that the user's choice does not replace it.
    d->setUserKeybind(L"Y", L"Move Forward");
    EXPECT_EQ(menu->defaultPlayingKey(L"Move Forward"), L"W");
    EXPECT_FALSE(fs::exists(config.configPath)) << "written when the dialog closes";
    // Opening another tab closes the options dialog, and that is what writes the file read below.
    menu->onNewGameClicked(true);
    std::ifstream in(fs::path(config.configPath));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"Y\" = \"Move Forward\""), std::string::npos) << text.str();

    // A fresh input system loads the bindings from disk, so the rebinding has to come through the
    // saved configuration and not through state shared with the menu. Action names are upper case
    // in this map, unlike the spelling given to the dialog.
    InputSystem playing(nullptr);
    playing.loadBindings(L"Config/keybinds.txt", L"Playing");
    const auto bound = playing.comboToAction.find(InputSystem::parseKeyCombo(L"Y"));
    ASSERT_NE(bound, playing.comboToAction.end()) << "the playing state's input binds the player's key";
    EXPECT_EQ(bound->second, L"MOVE FORWARD");

    d->mouseSensitivityBar->slider->setValue(0.5f);
    ASSERT_TRUE(d->mouseSensitivityBar->slider->valueCallback);
    // The callback is called by hand, so the setting is applied whether or not setValue calls it.
    d->mouseSensitivityBar->slider->valueCallback(0.5f);
    BaseCamera camera;
    const float yaw = camera.yaw;
    camera.mouseLook(10.0f, 0.0f);
    // A move of 10 must turn the camera by 10 times the configured sensitivity. With a sensitivity
    // of zero both sides would be 0 and this would pass, hence the check below that it is above
    // zero.
    EXPECT_NEAR(camera.yaw - yaw, 10.0f * config.mouseSensitivity, 1e-6f);
    EXPECT_GT(config.mouseSensitivity, 0.0f);
}
