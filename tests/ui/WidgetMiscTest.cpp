/*
 * Covers the rest of the interface: fades, copying the manager, tool tips, the UIData file, the
 * held-item icon and removing widgets. Time passes through frameAt(), whose last argument is the
 * frame's length in seconds. Tests that publish a local object, such as a config, a log sink or a
 * held item, take it back before the object goes out of scope, because the globals and the manager
 * outlive the test body.
 */
#include "UITestFixture.h"
#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "support/TempFolder.h"
#include "ui/IInventoryItem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIContainer.h"
#include "ui/UISprite.h"
#include "ui/UIToolTip.h"
#include <fstream>

TEST_F(UITest, FadesRunThenHoldAndCallBackEveryFrameUntilStopped) {
    auto* s = new UISprite();
    s->Initialize(0, 0, 10, 10);
    manager->addUIObject(s);
    int calls = 0;
    // The arguments are start, target, duration and delay. After 0.25 s the delay is still
    // running; after 1.0 s the fade is 0.5 s into its one second, so the opacity is 0.5; the next
    // frame passes the end at 1.5 s.
    s->controller.startFade(0.0f, 1.0f, 1.0f, 0.5f);
    s->controller.setFadeCallback([&] { ++calls; });
    EXPECT_FLOAT_EQ(s->controller.opacity, 0.0f);
    frameAt(900, 900, 0.25);
    EXPECT_FLOAT_EQ(s->controller.opacity, 0.0f) << "waiting for its delay";
    frameAt(900, 900, 0.75);
    EXPECT_NEAR(s->controller.opacity, 0.5f, 1e-4);
    EXPECT_EQ(calls, 0);
    frameAt(900, 900, 1.0);
    frameAt(900, 900, 0.1);
    frameAt(900, 900, 0.1);
    EXPECT_FLOAT_EQ(s->controller.opacity, 1.0f);
    // One call for the frame that finishes the fade and one for each of the two frames after it.
    EXPECT_EQ(calls, 3);
    // A finished fade keeps writing its target each frame, so it must be stopped before an opacity
    // set by hand can last.
    s->controller.stopFade();
    s->controller.opacity = 0.3f;
    frameAt(900, 900);
    EXPECT_EQ(calls, 3);
    EXPECT_FLOAT_EQ(s->controller.opacity, 0.3f);

    // A fade of no duration lands on its target rather than dividing by zero.
    s->controller.startFade(0.2f, 0.9f, 0.0f, 0.0f);
    frameAt(900, 900);
    EXPECT_FLOAT_EQ(s->controller.opacity, 0.9f);

    // Only shown widgets advance.
    s->controller.startFade(0.0f, 1.0f, 1.0f, 0.0f);
    s->hide();
    // Had the hidden sprite advanced, half of the fade would have passed and the opacity would be
    // 0.5.
    frameAt(900, 900, 0.5);
    EXPECT_FLOAT_EQ(s->controller.opacity, 0.0f);
}

TEST_F(UITest, ACopiedManagerSharesTheTreeWithoutOwningIt) {
    auto* child = new UISprite();
    child->Initialize(0, 0, 10, 10);
    manager->addUIObject(child);
    const float at[2] = {5, 5};
    manager->showToolTip(at, L"Hello");
    {
        // The inner scope ends the copy's life before the checks: its destructor must leave alone
        // the shared tree and the manager published in the globals.
        UIManager copy(*manager);
        EXPECT_EQ(copy.getRoot(), manager->getRoot());
        EXPECT_FALSE(copy.ownsTree());
    }
    // The original's tree is intact (ASan reports a use after free otherwise).
    EXPECT_EQ(manager->getRoot()->children.size(), 1u);
    EXPECT_EQ(manager->getRoot()->children[0], child);
    EXPECT_EQ(EngineGlobals::getInstance()->uiManager, manager);
}

TEST_F(UITest, ToolTipsSizeTheirBackgroundToTheText) {
    const float at[2] = {100, 200};
    manager->showToolTip(at, L"Stone");
    ASSERT_NE(manager->toolTip, nullptr);
    UIToolTip* tip = manager->toolTip;
    EXPECT_FLOAT_EQ(tip->controller.position[1], 200.0f);
    // Five letters at 16 points measure 0.5 * 16 * 5 = 40 wide, and the background adds 2 in each
    // direction, giving 42 by 18.
    EXPECT_FLOAT_EQ(tip->background->controller.size[0], 0.5f * 16 * 5 + 2);
    EXPECT_FLOAT_EQ(tip->background->controller.size[1], 16.0f + 2);
    EXPECT_FLOAT_EQ(tip->background->opacityFactor, 0.65f);
    EXPECT_EQ(renderer.font, L"Devinne Swash");
    manager->showToolTip(at, L"Another");
    EXPECT_EQ(manager->toolTip, tip) << "made once and kept";
}

TEST_F(UITest, UIDataKeysAreReadExactly) {
    TempFolder folder(true);
    std::filesystem::create_directories("Data");
    {
        // Written through a relative path, which has to name the same place as the "./" search
        // folder given to the config below.
        std::ofstream f("Data/UIData.txt");
        f << "UIData\n{\n\tfullDurabilityColor = <10, 200, 30>\n\tlowDurabilityColor = 5\n"
             "\tDurabilityBackgroundColor = <1, 1, 1>\n\tdurabilityBackgroundColor = <0.5, 0.25, 0.125>\n"
             "\tbarThickness = 0\n\tbarHeight = 0.5\n}\n";
    }
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.searchFolders = {L"./"};
    // Published just for the load and withdrawn straight after, as the config is a local of this
    // test.
    EngineGlobals::getInstance()->gameConfig = &config;
    manager->loadUIData();
    EngineGlobals::getInstance()->gameConfig = nullptr;
    EXPECT_FLOAT_EQ(manager->fullDurabilityColor[1], 200.0f);
    EXPECT_FLOAT_EQ(manager->lowDurabilityColor[0], 0.0f) << "a number for a colour is ignored";
    EXPECT_FLOAT_EQ(manager->durabilityBackgroundColor[0], 0.5f) << "another case is another key";
    // The two bar values are not taken as written: 0 gives 0.01 and 0.5 gives 4.5.
    EXPECT_FLOAT_EQ(manager->barThickness, 0.01f);
    EXPECT_FLOAT_EQ(manager->barHeight, 4.5f);
}

TEST_F(UITest, AMissingUIDataFileKeepsTheDefaults) {
    TempFolder folder(true);
    std::vector<std::wstring> lines;
    DebugOutput::getInstance()->setDebuggerSink([&](const std::wstring& l) { lines.push_back(l); });
    DebugOutput::getInstance()->setOwnerThread();
    manager->loadUIData();
    // The sink writes into a local vector, so it is detached before that vector is destroyed.
    DebugOutput::getInstance()->setDebuggerSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"Failed to successfully parse UIData.txt!"), std::wstring::npos);
    EXPECT_NE(lines[0].find(L"Severe"), std::wstring::npos);
    // The default differs from the 0.01 that a file with a zero thickness gives, so it shows that
    // nothing was applied.
    EXPECT_FLOAT_EQ(manager->barThickness, 0.1f);
}

TEST_F(UITest, TheDragIconFollowsTheMouseWhileAnItemIsHeld) {
    struct Item : IInventoryItem {
        std::wstring itemName() const override { return L"Pick"; }
        int itemType() const override { return eEquipable; }
        std::wstring itemIconPath() const override { return L"ui/icon.tga"; }
    } held;
    // Half scale makes pixels and design units differ: the mouse at pixel (100, 50) puts the icon
    // at (200, 100).
    manager->setScale(960, 540);
    auto* item = &held;
    manager->setHeldItem(item);
    EXPECT_FALSE(manager->dragIcon.hidden);
    EXPECT_FLOAT_EQ(manager->dragIcon.controller.size[0], 56.0f);
    frameAt(100, 50);
    EXPECT_FLOAT_EQ(manager->dragIcon.controller.position[0], 200.0f) << "in design units";
    EXPECT_FLOAT_EQ(manager->dragIcon.controller.position[1], 100.0f);
    renderer.quads.clear();
    manager->Render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].texture, "ui/icon.tga");
    // Clearing the item hides the icon and releases its texture, and it leaves the manager without
    // a pointer to the local item.
    manager->setHeldItem(nullptr);
    EXPECT_TRUE(manager->dragIcon.hidden);
    EXPECT_EQ(renderer.references["ui/icon.tga"], 0);
}

TEST_F(UITest, RemovingAWidgetDeletesItOnlyFromThisTree) {
    auto* window = new UIContainer();
    auto* nested = new UISprite();
    window->addChild(nested);
    manager->addUIObject(window);
    // Lives on the stack, so a removal that deleted it without first finding it in the tree would
    // free memory that was never allocated.
    UISprite outside;
    manager->removeUIObject(nullptr);
    manager->removeUIObject(&outside);  // not in the tree: left alone
    // The root is not removable either; the window is still listed after all three calls.
    manager->removeUIObject(manager->getRoot());
    ASSERT_EQ(manager->getRoot()->children.size(), 1u);
    // The sprite is a grandchild of the root, so the search has to descend into the window and
    // take it off that list, or the window would keep a pointer to a deleted child.
    manager->removeUIObject(nested);  // through the parent that lists it
    EXPECT_TRUE(window->children.empty());
    manager->removeUIObject(window);
    EXPECT_TRUE(manager->getRoot()->children.empty());
}
