/*
 * Checks the widgets of the playing state's HUD without a world: where they stand, when they show
 * and what they pass on to the inventory side. The fixture builds a PlayingHud into a UIManager,
 * and hosts with no world behind them record the calls the widgets make. Tests then either call
 * the HUD directly and read the widgets' flags, or feed raw key and mouse input through an
 * InputSystem frame by frame. Widgets reach the manager, input system and configuration through
 * EngineGlobals, so a test that puts its own objects there must take them out again before it
 * ends.
 */
#include "app/states/PlayingHud.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "gameplay/Character.h"
#include "gameplay/GameObject.h"
#include "input/FakeClock.h"
#include "render/Renderer.h"
#include "support/NullInventoryHost.h"
#include "support/TempFolder.h"
#include "support/RecordingRenderer.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIBackpack.h"
#include "ui/UIButton.h"
#include "ui/UIChatWindow.h"
#include "ui/UIConsole.h"
#include "ui/UIContainer.h"
#include "ui/UICreativeModeInv.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIItemListBox.h"
#include "ui/UIListBoxInputItem.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBar.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include "ui/UIToolBar.h"
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// The inventory side without a world: records what the widgets delete.
struct NoWorldHost : NullInventoryHost {
    // Records the pointer and frees nothing, because the fixture owns the items. In a set, the
    // same item deleted twice counts once.
    void deleteItem(IInventoryItem* item) override { deleted.insert(item); }
    void clearHeldItem() override { ++handCleared; }
    void removeFromInventory(IInventoryItem* item) override { removed.insert(item); }
    std::set<IInventoryItem*> deleted, removed;
    int handCleared = 0;
};

class PlayingHudTest : public ::testing::Test {
protected:
    // The manager is initialised, scaled and set as the global one before the HUD is built into
    // it. At 1920 by 1080 one design unit is one pixel, so the places in the tests can be compared
    // directly.
    PlayingHudTest() {
        manager = std::make_unique<UIManager>(renderer);
        manager->Initialize();
        manager->setScale(1920.0f, 1080.0f);
        EngineGlobals::getInstance()->uiManager = manager.get();
        hud.build(*manager, nullptr, [this](bool) { ++consoleToggles; });
    }
    // The manager is destroyed in the body, ahead of the hud, host and renderer members, which go
    // after it.
    ~PlayingHudTest() override {
        manager.reset();
        EngineGlobals::getInstance()->uiManager = nullptr;
    }
    // The fixture keeps ownership. Each object has its own allocation, so the returned pointer
    // stays valid as the vector grows.
    GameObject* item(const wchar_t* name, eObjectType type) {
        items.push_back(std::make_unique<GameObject>());
        items.back()->name = name;
        items.back()->objectType = type;
        return items.back().get();
    }

    // Order of declaration matters: the manager is given the renderer, and the HUD is given the
    // host, so each has to exist first.
    RecordingRenderer renderer;
    std::unique_ptr<UIManager> manager;
    NoWorldHost host;
    PlayingHud hud{host};
    int consoleToggles = 0;
    std::vector<std::unique_ptr<GameObject>> items;
};

TEST_F(PlayingHudTest, WidgetsInDrawingOrderWithTheirPlacesAndStartStates) {
    struct Row {
        UIObject* widget;
        float x, y;
        bool centred, stretched, shown;
    };
    // The rows are in drawing order, and the index of a row is the widget's place among the root's
    // children. A new widget needs a row at its own place, or all the rows after it fail.
    const Row rows[] = {
        {hud.centreText, 960, 350, false, false, true}, {hud.crosshair, 960, 540, true, true, false},
        {hud.debugTextBox, 0, 0, false, false, false},  {hud.damageOverlay, 0, 0, false, true, false},
        {hud.deathText, 960, 540, false, false, false}, {hud.statusText, 960, 590, false, false, false},
        {hud.versionLabel, 5, 0, false, false, true},   {hud.scoreboardBox, 660, 200, false, false, false},
        {hud.loadingBar, 960, 540, true, true, true},   {hud.craftingBar, 960, 920, true, true, false},
        {hud.hotBar, 960, 1018, true, true, false},     {hud.handSlot, 1210, 1041, true, true, false},
        {hud.toolBar, 990, 900, false, true, false},    {hud.creativeInventory, 0, 0, false, false, false},
        {hud.backpack, 0, 0, false, false, false},      {hud.console, 0, 0, false, false, false},
        {hud.chatWindow, 0, 800, false, false, false},  {hud.healthBar, 960, 1035, true, true, false},
        {hud.staminaBar, 960, 1050, true, true, false}, {hud.energyBar, 960, 1065, true, true, false},
    };
    // A reference to the live list, not a copy, so the checks after the grid is replaced see the
    // tree as it is then.
    const std::vector<UIObject*>& order = manager->getRoot()->children;
    // Then the post-processing panel, on top (its own test).
    const size_t widgets = std::size(rows) + 1;
    ASSERT_EQ(order.size(), widgets);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        ASSERT_EQ(order[i], r.widget);
        EXPECT_FLOAT_EQ(r.widget->controller.position[0], r.x);
        EXPECT_FLOAT_EQ(r.widget->controller.position[1], r.y);
        EXPECT_EQ(r.widget->centered, r.centred);
        EXPECT_EQ(r.widget->stretched, r.stretched);
        EXPECT_EQ(!r.widget->hidden, r.shown);
    }
    EXPECT_EQ(hud.versionLabel->text, L"Vorrick Alpha v0.5.3918");
    EXPECT_EQ(hud.deathText->text, L"You have been killed!");
    EXPECT_FALSE(hud.healthBar->showPercent);
    // The backpack and the hand slot each point to the other, so both directions are checked.
    EXPECT_EQ(hud.backpack->handSlot, hud.handSlot);
    EXPECT_EQ(hud.handSlot->backpack, hud.backpack);
    EXPECT_EQ(hud.loadingBar->overlay->texturePath, "UI/textures/loading_Bar_leaves.tga");

    // A new world's creative grid takes the old one's place in the order.
    // The old one is marked rather than compared by address: the allocator
    // may hand the new grid the old one's memory.
    hud.creativeInventory->firstShown = 14;
    hud.replaceCreativeInventory();
    EXPECT_EQ(hud.creativeInventory->firstShown, 0) << "a fresh grid, scrolled to its top";
    // Row 13 is the creative grid's place. Adding the new grid at the end would draw it over the
    // console and the chat window.
    EXPECT_EQ(order[13], hud.creativeInventory);
    EXPECT_EQ(order.size(), widgets) << "the old grid left the tree";
}

// The creative grid as the playing state drives it: its toggle key opens it
// (the state's binding), and then escape or the toggle key close it wherever
// the mouse is, without reaching the state's own escape binding (the menu).
TEST_F(PlayingHudTest, EscapeClosesTheCreativeGridWhereverTheMouseIs) {
    FakeClock clock;
    clock.advance(1.0);
    InputSystem input;
    EngineGlobals::getInstance()->inputSystem = &input;
    int menus = 0;
    // Plays the part of the playing state: it owns the open flag and opens or closes the grid to
    // match. The HUD needs the host to be built and the host needs the HUD to toggle, so the
    // host's pointers are filled in afterwards.
    struct StateHost : NoWorldHost {
        PlayingHud* hud = nullptr;
        InputSystem* input = nullptr;
        bool open = false;
        bool inventoryOpen() const override { return open; }
        void toggleInventory(bool pressed) override {
            // The binding also reports releases. Toggling on those too would close the grid as
            // soon as the key came up.
            if (!pressed)
                return;
            open = !open;
            if (open)
                hud->creativeInventory->open();
            else
                hud->creativeInventory->close();
            // The states are cleared while the key is still down. The repeated key message that
            // follows in tap must not count as a new press, or the grid would open and close at
            // once.
            input->resetKeyStates();
        }
        // Lets the grid ask which key the state has bound to an action, so it can close on that
        // key without a fixed one.
        std::wstring stateKeyFor(const std::wstring& action) const override {
            return input->getKeybindForAction(action);
        }
    } state;
    state.input = &input;
    // As the state's binding file gives them.
    input.keyToAction[L"escape"] = L"Gamestate 2";
    // 27 is the virtual key code of escape. The map by key code holds the action names in upper
    // case, while the map by key name keeps their normal spelling.
    input.comboToAction[27] = L"GAMESTATE 2";
    input.keyToAction[L"I"] = L"Toggle Creative Mode Inv";
    input.comboToAction['I'] = L"TOGGLE CREATIVE MODE INV";
    // p is true for a press and false for a release, so menus counts presses alone.
    input.bind(
        L"Gamestate 2", [&menus](bool p) { menus += p; }, InputSystem::kOncePerPress);
    input.bind(
        L"Toggle Creative Mode Inv", [&state](bool p) { state.toggleInventory(p); }, InputSystem::kOncePerPress);
    input.finalizeBindings();
    PlayingHud playing(state);
    state.hud = &playing;
    // A second manager with its own HUD replaces the fixture's in the globals for this test,
    // because this HUD has to be built on the host above.
    UIManager ui(renderer);
    ui.Initialize();
    ui.setScale(1920.0f, 1080.0f);
    EngineGlobals::getInstance()->uiManager = &ui;
    playing.build(ui, nullptr, {});
    playing.replaceCreativeInventory();  // as a world start does, with the state's keys known
    playing.showWorldEntered(0);

    // The interface is processed before the input system is updated. The order matters, as the
    // grid has to take a key before the state's own bindings see it.
    auto frame = [&](int x, int y) {
        clock.advance(0.05);
        input.cursorClient = POINT{x, y};
        ui.Process();
        input.update();
    };
    // A press held over a few frames, with the keyboard's auto-repeat.
    auto tap = [&](int key, int x, int y) {
        // Make, make, break: the second make is what a keyboard sends while a key is held. Each
        // record gets a frame of its own, and raw has to live just for the call that reads it.
        for (uint16_t flags : {uint16_t(RI_KEY_MAKE), uint16_t(RI_KEY_MAKE), uint16_t(RI_KEY_BREAK)}) {
            RawInputRecord raw;
            raw.type = RIM_TYPEKEYBOARD;
            raw.vkey = uint16_t(key);
            raw.keyFlags = flags;
            input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
            frame(x, y);
        }
    };
    struct Where {
        const char* what;
        int x, y;
        bool gridKeys;  // the grid's own widgets take the keys there
    };
    for (const Where& at : {Where{"over a slot", 960, 540, true}, Where{"over the grid's frame", 600, 120, true},
                            Where{"beside the grid", 100, 500, true}, Where{"over the hot bar", 960, 1018, false}}) {
        SCOPED_TRACE(at.what);
        for (int key : {27, int('I')}) {
            SCOPED_TRACE(key);
            // Over the hot bar the grid's widgets don't take the keys, so there the test covers
            // closing by escape alone.
            if (key == 'I' && !at.gridKeys)
                continue;
            frame(at.x, at.y);
            tap('I', at.x, at.y);
            ASSERT_TRUE(state.open);
            ASSERT_FALSE(playing.creativeInventory->hidden);
            tap(key, at.x, at.y);
            EXPECT_FALSE(state.open);
            EXPECT_TRUE(playing.creativeInventory->hidden);
            // The escape that closed the grid must not open the menu as well.
            EXPECT_EQ(menus, 0);
            // If the checks above failed, the grid is still open. Closing it here lets the next
            // case start from a closed grid, so one failure does not spread.
            if (state.open)
                state.toggleInventory(true);
        }
    }
    // With the grid closed escape is the state's again, over the hot bar too
    // (the mouse freed over it).
    int expectedMenus = 0;
    // The page button's point works out at (1415, 1052), to the right of and below the hot bar's
    // centre at (960, 1018).
    for (const Where& at : {Where{"over nothing", 960, 540, false}, Where{"over the hot bar", 960, 1018, false},
                            Where{"over a page button", 960 + 871 - 432 + 16, 1018 - 48 + 82, false}}) {
        SCOPED_TRACE(at.what);
        frame(at.x, at.y);
        tap(27, at.x, at.y);
        // The count goes up by one for each tap, although a tap sends three key messages.
        EXPECT_EQ(menus, ++expectedMenus);
    }
    // Both objects are locals of this test. The fixture's manager is put back before they go, as
    // its destructor and later code expect.
    EngineGlobals::getInstance()->uiManager = manager.get();
    EngineGlobals::getInstance()->inputSystem = nullptr;
}

TEST_F(PlayingHudTest, WorldStepsGameModeAndConsoleShowTheirWidgets) {
    struct Step {
        const char* what;
        std::function<void()> run;
        bool crosshair, loading, hotBar, toolBar, handSlot, bars;
    };
    // The steps build on each other and can't be reordered: each row is the state after all the
    // calls so far. Opening the console hides the crosshair and the mode's item widgets, and
    // closing it must bring back those of the current mode, here the hand slot and not the hot
    // bar. The bars stay visible after the switch back to creative because setGameMode(0) leaves
    // them alone; the next world load hides them.
    const Step steps[] = {
        {"loading", [&] { hud.showWorldLoading(); }, false, true, false, false, false, false},
        {"progress", [&] { hud.showLoading(0.4); }, false, true, false, false, false, false},
        {"entered creative", [&] { hud.showWorldEntered(0); }, true, false, true, true, false, false},
        {"survival", [&] { hud.setGameMode(1); }, true, false, false, false, true, true},
        {"console open", [&] { hud.showConsole(true); }, false, false, false, false, false, true},
        {"console closed", [&] { hud.showConsole(false); }, true, false, false, false, true, true},
        {"creative again", [&] { hud.setGameMode(0); }, true, false, true, true, false, true},
        {"a new world", [&] { hud.showWorldLoading(); }, false, true, false, false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EQ(!hud.crosshair->hidden, s.crosshair);
        EXPECT_EQ(!hud.loadingBar->hidden, s.loading);
        EXPECT_EQ(!hud.hotBar->hidden, s.hotBar);
        EXPECT_EQ(!hud.toolBar->hidden, s.toolBar);
        EXPECT_EQ(!hud.handSlot->hidden, s.handSlot);
        // The health bar stands for all three status bars here.
        EXPECT_EQ(!hud.healthBar->hidden, s.bars);
    }
    // The bar had been moved to 0.4 by the second step, so zero shows a real reset.
    EXPECT_FLOAT_EQ(hud.loadingBar->value, 0.0f) << "a new world starts the bar again";
}

TEST_F(PlayingHudTest, StatusBarsFollowTheLivingCharacterInSurvival) {
    Character c;
    // Each bar shows current over maximum: 5 / 10 = 0.5 and 16 / 64 = 0.25. The different
    // fractions would reveal bars that were mixed up.
    c.health = 5.0f;
    c.maxHealth = 10.0f;
    c.stamina = 16.0f;
    c.maxStamina = 64.0f;
    c.energy = 3.0f;
    c.maxEnergy = 0.0f;  // a broken maximum shows empty, not NaN
    hud.updateStatusBars(true, &c);
    EXPECT_FALSE(hud.healthBar->hidden);
    EXPECT_FLOAT_EQ(hud.healthBar->value, 0.5f);
    EXPECT_FLOAT_EQ(hud.staminaBar->value, 0.25f);
    EXPECT_FLOAT_EQ(hud.energyBar->value, 0.0f);

    // Health is still 5 here, so the bars hide because of the wisp flag and not because the
    // character has no health.
    c.isWisp = 1;
    hud.updateStatusBars(true, &c);
    EXPECT_TRUE(hud.healthBar->hidden && hud.staminaBar->hidden && hud.energyBar->hidden);
    c.isWisp = 0;
    hud.updateStatusBars(false, &c);
    EXPECT_TRUE(hud.healthBar->hidden) << "creative";
    hud.updateStatusBars(true, nullptr);
    EXPECT_TRUE(hud.healthBar->hidden) << "no body";
}

TEST_F(PlayingHudTest, PlayerListDrawsNamesAsTheyAreWithStatusColours) {
    // The cases show which rule wins. Flag 32 or the spectating argument gives "Spectating" even
    // with health left; after that, no health or being a wisp gives "Dead", and what remains is
    // "Alive".
    struct Case {
        int32_t flags;
        bool spectating;
        float health;
        bool wisp;
        const wchar_t* status;
    } cases[] = {{32, false, 10, false, L"Spectating"},
                 {1, true, 10, false, L"Spectating"},
                 {1, false, 0, false, L"Dead"},
                 {1, false, 10, true, L"Dead"},
                 {1, false, 10, false, L"Alive"}};
    for (const Case& c : cases)
        EXPECT_EQ(PlayingHud::statusOf(c.flags, c.spectating, c.health, c.wisp), c.status);

    // Names from peers go to the screen untouched, format signs and all.
    const std::vector<PlayingHud::PlayerRow> rows = {
        {L"Ada %s%n", L"Alive", 3}, {L"100%% Bo", L"Dead", 0}, {L"Cy", L"Spectating", 12}};
    hud.drawPlayerList(renderer, rows);
    // Finds the first draw with exactly this text. The pointer leads into the renderer's list, so
    // it holds until something more is drawn.
    auto drawn = [&](const std::wstring& text) -> const RecordingRenderer::TextDraw* {
        for (const auto& t : renderer.texts)
            if (t.text == text)
                return &t;
        return nullptr;
    };
    const float y = 200.0f;  // the box's place at scale 1
    struct Expect {
        const wchar_t* text;
        float x, y;
        float green;
    } expected[] = {{L"PLAYERS", 670, y + 10, 1}, {L"KILLS", 1060, y + 10, 1},   {L"Ada %s%n", 670, y + 50, 1},
                    {L"3", 1075, y + 50, 1},      {L"100%% Bo", 670, y + 68, 1}, {L"Dead", 920, y + 68, 0},
                    {L"Cy", 670, y + 86, 1},      {L"12", 1075, y + 86, 1}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        const auto* t = drawn(e.text);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->x, e.x);
        EXPECT_FLOAT_EQ(t->y, e.y);
        EXPECT_FLOAT_EQ(t->color[1], e.green);
    }
    const auto* alive = drawn(L"Alive");
    ASSERT_NE(alive, nullptr);
    EXPECT_FLOAT_EQ(alive->color[1], 0.9333334f);
}

TEST_F(PlayingHudTest, PlayerItemsGoThroughTheHandSlotAndBackpack) {
    GameObject* pick = item(L"Stone Pick", eObjectTypeEquipable);
    EXPECT_FALSE(hud.handSlotHasItem());
    hud.setHandItem(pick);
    EXPECT_TRUE(hud.handSlotHasItem());
    EXPECT_EQ(hud.handSlot->item(), pick);

    // Each block takes a cell of its own, although all have the same name, so kCells of them fill
    // the backpack and the next one is turned away.
    for (int i = 0; i < UIBackpack::kCells; ++i)
        EXPECT_TRUE(hud.addToBackpack(item(L"Dirt Block", eObjectTypePlaceableMaterial)));
    EXPECT_FALSE(hud.addToBackpack(item(L"Dirt Block", eObjectTypePlaceableMaterial))) << "full";
    EXPECT_EQ(hud.backpack->countItems(L"Dirt Block"), UIBackpack::kCells);

    // Clearing empties the slot on the HUD's side alone. Deleting, further down, also has the host
    // remove the item from the inventory and delete it.
    hud.clearHandSlot();
    EXPECT_FALSE(hud.handSlotHasItem());
    EXPECT_EQ(host.handCleared, 0) << "the player is not told";
    hud.setHandItem(pick);
    hud.deleteHandItem();
    EXPECT_FALSE(hud.handSlotHasItem());
    EXPECT_EQ(host.deleted.count(pick), 1u);
    EXPECT_EQ(host.removed.count(pick), 1u);

    hud.clearBackpack();
    EXPECT_EQ(hud.backpack->countItems(L"Dirt Block"), 0);
    // The hand item and one block for each cell. The block that was turned away never entered the
    // backpack, so it is not counted.
    EXPECT_EQ(host.deleted.size(), 1u + UIBackpack::kCells);

    hud.hideItemWidgets();
    EXPECT_TRUE(hud.handSlot->hidden && hud.hotBar->hidden && hud.toolBar->hidden);
}

}  // namespace

// The post-processing panel over a renderer: five slider rows in order
// standing at the renderer's settings (emissive intensity and bloom
// strength at half), a drag of a knob writes its setting when it ends
// (twice the value for those two), and "Save" writes the effects file,
// which reads back into another renderer.
TEST_F(PlayingHudTest, PostProcessingPanelTunesAndSavesTheRenderersEffects) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "Data");
    // Starts from the built-in defaults, with the temporary folder as the place to search and to
    // fall back on, so that "Save" writes there and the second renderer reads from the same place.
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.searchFolders = {folder.path.wstring()};
    config.fallbackDirectory = folder.path.wstring();
    EngineGlobals* globals = EngineGlobals::getInstance();
    globals->gameConfig = &config;
    FakeClock clock;
    clock.advance(1.0);
    InputSystem input;
    globals->inputSystem = &input;

    PostProcessingPanel& panel = hud.postProcessing;
    ASSERT_TRUE(panel.isBuilt());
    EXPECT_EQ(manager->getRoot()->children.back(), panel.list) << "drawn over the rest of the HUD";
    EXPECT_TRUE(panel.list->hidden);
    EXPECT_FLOAT_EQ(panel.list->controller.position[0], 20.0f);
    EXPECT_FLOAT_EQ(panel.list->controller.position[1], 50.0f);
    EXPECT_FLOAT_EQ(panel.list->controller.size[0], 500.0f);
    EXPECT_FLOAT_EQ(panel.list->controller.size[1], 552.0f);

    Renderer effects;
    effects.emissiveIntensity = 1.6f;
    BloomEffect& bloom = effects.getBloom();
    bloom.threshold = 0.3f;
    bloom.blurRadius = 0.4f;
    bloom.strength = 1.2f;
    bloom.saturation = 0.7f;
    // Attaching sets the sliders from the renderer, so the settings have to be assigned before it.
    // The two doubled settings show at half: 1.6 gives 0.8 and 1.2 gives 0.6.
    panel.attach(&effects);
    struct Row {
        const wchar_t* label;
        float slider;
        // Points straight at the renderer's value, so each read in the drag loop sees what the
        // panel has written by then.
        float* setting;
        // Where the knob is dragged to (0 or 1) and the setting that gives.
        float draggedTo, settingAfter;
    } rows[] = {
        {L"Emissive Intensity", 0.8f, &effects.emissiveIntensity, 1.0f, 2.0f},
        {L"Bloom Threshold", 0.3f, &bloom.threshold, 0.0f, 0.0f},
        {L"Blur Radius", 0.4f, &bloom.blurRadius, 1.0f, 1.0f},
        {L"Bloom Strength", 0.6f, &bloom.strength, 0.0f, 0.0f},
        {L"Bloom Saturation", 0.7f, &bloom.saturation, 1.0f, 1.0f},
    };
    ASSERT_EQ(panel.list->rows.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.list->rows[i]->text, rows[i].label);
        ASSERT_EQ(panel.list->rows[i]->widget, panel.sliders[i]);
        EXPECT_FLOAT_EQ(panel.sliders[i]->controller.size[0], 200.0f);
        EXPECT_FLOAT_EQ(panel.sliders[i]->controller.size[1], 13.0f);
        EXPECT_NEAR(panel.sliders[i]->slider->getValue(), rows[i].slider, 1e-6f);
    }
    ASSERT_NE(panel.saveButton, nullptr);
    EXPECT_EQ(panel.saveButton->parent, panel.list);
    EXPECT_EQ(panel.saveButton->getText(), L"Save");
    EXPECT_EQ(panel.saveButton->texturePath, "ui/MainMenu/button2_up.png");
    EXPECT_FLOAT_EQ(panel.saveButton->controller.position[0], 330.0f);
    EXPECT_FLOAT_EQ(panel.saveButton->controller.position[1], 650.0f);

    EXPECT_TRUE(panel.toggle());
    EXPECT_TRUE(panel.isShown());
    auto frame = [&](float x, float y) {
        clock.advance(0.05);
        input.cursorClient = POINT{int(x), int(y)};
        manager->Process();
        input.update();
    };
    // Just queues the button change; it takes effect in the frame run after it.
    auto button = [&](uint16_t flags) {
        RawInputRecord raw;
        raw.type = RIM_TYPEMOUSE;
        raw.buttonFlags = flags;
        input.handleRawInput(WM_INPUT, reinterpret_cast<LPARAM>(&raw));
    };
    // Uses the position and size on screen rather than the widget's own place, because the knobs
    // and the button sit inside other widgets.
    auto middleOf = [](const UIObject* w, float out[2]) {
        float size[2];
        w->getAbsolutePosition(out);
        w->getPixelSize(size);
        out[0] += size[0] / 2.0f;
        out[1] += size[1] / 2.0f;
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        UISlider* knob = panel.sliders[i]->slider;
        float at[2];
        middleOf(knob, at);
        // One frame with the cursor over the knob comes before the press, so that the press lands
        // on it.
        frame(at[0], at[1]);
        button(RI_MOUSE_LEFT_BUTTON_DOWN);
        frame(at[0], at[1]);
        ASSERT_EQ(focusedUIObject, knob) << "the click took the knob";
        // The slider is 200 wide, so both targets lie far past its ends and the value must stop at
        // exactly 1 or 0.
        const float end = rows[i].draggedTo > 0.5f ? 1900.0f : 0.0f;
        frame(end, at[1]);
        frame(end, at[1]);
        EXPECT_FLOAT_EQ(knob->getValue(), rows[i].draggedTo);
        // Still the starting value while the button is held: for the first row 0.8 x 2 = 1.6,
        // although the slider already reads 1.
        const float before = *rows[i].setting;
        EXPECT_NEAR(before, rows[i].slider * (i == 0 || i == 3 ? 2.0f : 1.0f), 1e-6f) << "not while dragged";
        button(RI_MOUSE_LEFT_BUTTON_UP);
        // The release is handled in this frame, and now the setting follows: 1 x 2 = 2 for
        // emissive intensity.
        frame(end, at[1]);
        EXPECT_FLOAT_EQ(*rows[i].setting, rows[i].settingAfter) << "written as the drag ends";
    }

    float at[2];
    middleOf(panel.saveButton, at);
    frame(at[0], at[1]);
    button(RI_MOUSE_LEFT_BUTTON_DOWN);
    frame(at[0], at[1]);
    button(RI_MOUSE_LEFT_BUTTON_UP);
    frame(at[0], at[1]);
    ASSERT_TRUE(std::filesystem::exists(folder.path / "Data" / "effects.txt"));
    // A new renderer that shares nothing with the first, so the values it shows after loading can
    // have come from the file alone. All five differ from the values set before the drags.
    Renderer again;
    again.loadEffects();
    EXPECT_FLOAT_EQ(again.emissiveIntensity, 2.0f);
    EXPECT_FLOAT_EQ(again.getBloom().threshold, 0.0f);
    EXPECT_FLOAT_EQ(again.getBloom().blurRadius, 1.0f);
    EXPECT_FLOAT_EQ(again.getBloom().strength, 0.0f);
    EXPECT_FLOAT_EQ(again.getBloom().saturation, 1.0f);

    EXPECT_FALSE(panel.toggle());
    EXPECT_TRUE(panel.list->hidden);
    // The renderer, input system and configuration are locals, while the panel belongs to the
    // fixture and outlives them. Detaching and clearing the globals keeps it from holding pointers
    // to objects that are gone.
    panel.attach(nullptr);
    globals->inputSystem = nullptr;
    globals->gameConfig = nullptr;
}
