/*
 * Puts the UI controls through key messages, mouse positions and frames, then compares their state
 * with the sounds, quads and callback tables that the fixture's renderer and input hold. A control
 * is made with new and handed to the manager or to a parent, then given its texture, text or item,
 * and only then exercised. Much of the visible state changes inside a frame, so a check often has
 * to follow a call to frameAt. Some state outlives a single control: the Shift hook of the input
 * box, the focused object and the configuration pointer in EngineGlobals. Tests that point these
 * at their own locals set them back to null before the locals die.
 */
#include "UITestFixture.h"
#include "core/GameConfig.h"
#include "ui/IInventoryItem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIContainer.h"
#include "ui/UIToolTip.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UICompositeSprite.h"
#include "ui/UIInputBox.h"
#include "ui/UIItemListBox.h"
#include "ui/UIKeybindButton.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UIProgressBar.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "ui/UIStaticText.h"
#include "ui/UIYesNoDialog.h"

namespace {
// A box at the top left with its focus taken, Shift under the test's hand.
class InputBoxTest : public UITest {
protected:
    // The Shift hook is static and captures this fixture, so the destructor has to clear it. A box
    // asking for Shift after that would otherwise read a destroyed object.
    InputBoxTest() {
        UIInputBox::shiftHeld = [this] { return shift; };
        box = new UIInputBox();
        box->Initialize(0, 0, 200, 32);
        manager->addUIObject(box);
        // Keys are sent to the manager and not to the box, so the box needs the focus before the
        // first press.
        box->setFocus(true);
    }
    ~InputBoxTest() override { UIInputBox::shiftHeld = nullptr; }
    // Sets the Shift state first, because the box asks the hook while it handles the message.
    // Returns the manager's answer, which is 1 for a key that was used and 0 for a message that
    // was not taken.
    int press(int key, bool withShift = false) {
        shift = withShift;
        return manager->handleMessage(WM_KEYDOWN, static_cast<WPARAM>(key));
    }
    bool shift = false;
    UIInputBox* box;
};

struct TestItem : IInventoryItem {
    TestItem(std::wstring n, int t, float d = 0, float m = 0) : name(std::move(n)), type(t), dur(d), maxDur(m) {}
    std::wstring itemName() const override { return name; }
    int itemType() const override { return type; }
    std::wstring itemIconPath() const override { return L"icons/" + name + L".tga"; }
    float durability() const override { return dur; }
    float maxDurability() const override { return maxDur; }
    std::wstring name;
    int type;
    float dur, maxDur;
};
}

// Each row is one key code with the text it must leave in an empty box. Shift turns '0' into a
// closing bracket but leaves 96 as 0. Codes 108, 112 and 122 come out as the characters with those
// numbers, l, p and z, while 123, just past z, types nothing.
TEST_F(InputBoxTest, TheKeyTableTypesWhatTheKeyboardShows) {
    struct Case {
        int key;
        bool shift;
        const wchar_t* typed;
    };
    const Case cases[] = {
        {'A', false, L"a"}, {'A', true, L"A"},  {'5', true, L"%%"}, {'0', true, L")"},  {'1', true, L"!"},
        {'7', false, L"7"}, {32, true, L" "},   {96, true, L"0"},   {105, false, L"9"}, {106, false, L"*"},
        {107, true, L"+"},  {109, false, L"-"}, {110, false, L"."}, {111, false, L"/"}, {186, true, L":"},
        {187, false, L"="}, {187, true, L"+"},  {189, true, L"_"},  {191, true, L"?"},  {222, false, L"'"},
        {222, true, L"\""}, {112, false, L"p"}, {122, false, L"z"}, {108, false, L"l"}, {123, false, L""},
        {37, false, L""},   {46, false, L""},   {8, false, L""},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the text read back comes from this one key.
        box->setText(L"");
        // The answer is 1 for the keys that type nothing as well: the focused box uses up the key
        // either way.
        EXPECT_EQ(press(c.key, c.shift), 1) << c.key;
        EXPECT_EQ(box->getText(), c.typed) << "key " << c.key << (c.shift ? " with Shift" : "");
    }
    // The percent sign is stored doubled and shown once.
    box->setText(L"");
    press('5', true);
    EXPECT_EQ(UIStaticText::displayText(box->label->text), L"%");
    EXPECT_EQ(manager->handleMessage(WM_INPUT, 'A'), 0) << "only key-down messages are taken";
}

TEST_F(InputBoxTest, DigitsOnlyBoxesTakeDigitsAndStillEdit) {
    box->digitsOnly = true;
    // A letter, a punctuation key and the space leave no text behind, which the exact "53" below
    // depends on.
    for (int key : {int('A'), 186, 32})
        press(key);
    // Shift is ignored here: the key gives 5 and not the doubled percent sign. Code 99 lies three
    // above 96, the code for 0, and adds the 3.
    press('5', true);
    press(99);
    EXPECT_EQ(box->getText(), L"53");
    press(8);
    EXPECT_EQ(box->getText(), L"5");
    int submitted = 0;
    box->submitCallback = [&] { ++submitted; };
    // Code 13 submits once and also gives up the focus, so further keys would need a new setFocus.
    press(13);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(focusedUIObject, nullptr);
}

// The default text stands in for an empty box without focus. It goes in when the focus leaves, is
// cleared when the focus returns, and must come back when the box is submitted empty.
TEST_F(InputBoxTest, TheDefaultTextComesBackAndTheTextIsCapped) {
    box->setDefaultText(L"World 1");
    clearUIFocus();
    EXPECT_EQ(box->getText(), L"World 1");
    box->setFocus(true);
    EXPECT_EQ(box->getText(), L"") << "an unchanged default is cleared on focus";
    int submitted = 0;
    box->submitCallback = [&] { ++submitted; };
    // Submitting the empty box ends the focus too, so the default returns and the background goes
    // back to the opacity in normalColor.
    EXPECT_EQ(press(13), 1);
    EXPECT_EQ(box->getText(), L"World 1");
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(box->background->opacityFactor, box->normalColor[3]);

    box->setFocus(true);
    // The length is tested before a key is added, not after. With 1023 characters the key is still
    // let in and its two percent signs make 1025; the next key finds the box over the limit and
    // adds nothing.
    box->setText(std::wstring(1023, L'x'));
    press('5', true);
    EXPECT_EQ(box->getText().size(), 1025u) << "the doubled percent counts, the first past the limit lands";
    EXPECT_EQ(press('A'), 1) << "a full box still reports the key as used";
    EXPECT_EQ(box->getText().size(), 1025u);
}

TEST_F(InputBoxTest, ALongTextScrollsToItsEndAndBackspaceBringsItBack) {
    // 18 points: 9 pixels a character; 190 pixels of room hold 21.
    box->setText(std::wstring(30, L'a'));
    // The offset counts the characters scrolled out on the left: 30 typed less 21 that fit is 9.
    // The label holds just the visible part, while getText returns the whole text.
    EXPECT_EQ(box->scrollOffset, 9);
    EXPECT_EQ(box->label->text.size(), 21u);
    // Five characters less leave 25, so the offset falls to 25 - 21 = 4 and the label stays full.
    for (int i = 0; i < 5; ++i)
        press(8);
    EXPECT_EQ(box->getText().size(), 25u);
    EXPECT_EQ(box->scrollOffset, 4);
    EXPECT_EQ(box->label->text.size(), 21u);
}

// The box begins locked and setTexture unlocks it, so a toggle has an effect only after the
// picture is set.
TEST_F(UITest, CheckBoxesCycleAndLockedOnesStayLocked) {
    auto* box = new UICheckBox();
    box->Initialize(0, 0, 22, 22);
    manager->addUIObject(box);
    box->toggle();
    EXPECT_EQ(box->checkState, UICheckBox::eLocked) << "toggled before it has a picture";
    box->setTexture("UI/textures/checkbox.tga");
    EXPECT_EQ(box->checkState, UICheckBox::eUnchecked);
    box->toggle();
    EXPECT_EQ(box->checkState, UICheckBox::eChecked);
    EXPECT_FLOAT_EQ(box->pictureRow, 0.3333f);
    box->toggle();
    EXPECT_EQ(box->checkState, UICheckBox::eUnchecked);
    // Three toggles have run by now and three clicks were played, so the toggle on the locked box
    // made its sound as well.
    EXPECT_EQ(std::count(renderer.sounds.begin(), renderer.sounds.end(), L"Click1"), 3);
    box->checkState = UICheckBox::eLocked;
    box->toggle();
    EXPECT_EQ(box->checkState, UICheckBox::eLocked);
    // The binding gives the box something to offer. Without it, the missing callback table below
    // would prove nothing about the lock.
    box->bindInput(
        L"LClick", [](bool) {}, InputSystem::kOncePerPress);
    frameAt(10, 10);
    EXPECT_EQ(input.overrideCallbacks, nullptr) << "a locked box takes no clicks";
    box->setLabel(L"Host As Server");
    // The label starts 10 pixels after the box, which is 22 wide.
    EXPECT_FLOAT_EQ(box->label->controller.position[0], 32.0f);
}

// The knob is 20 wide and travels from 0 to 200 inside a parent that starts at 100. Its position
// is relative to the parent, while the mouse position is given for the screen.
TEST_F(UITest, SlidersFollowTheMouseAndStopAtTheirEnds) {
    auto* parent = new UIObject();
    parent->Initialize(100, 0, 500, 100);
    manager->addUIObject(parent);
    auto* slider = new UISlider();
    slider->Initialize(0, 0, 20, 20);
    slider->vertical = false;
    slider->startPoint[0] = 0;
    slider->endPoint[0] = 200;
    parent->addChild(slider);
    std::vector<float> reports;
    slider->valueCallback = [&](float v) { reports.push_back(v); };
    // In mode 1 the callback runs during the drag; in mode 0, used further down, it runs when the
    // button is let go.
    slider->reportMode = 1;
    slider->setValue(0.5f);
    EXPECT_FLOAT_EQ(slider->controller.position[0], 100.0f);
    EXPECT_TRUE(reports.empty()) << "setValue does not report";

    // Focus together with a held left button is what makes a drag, so no click on the knob is
    // needed.
    slider->setFocus(true);
    input.keyStates->state[1] = InputSystem::eKeyHeld;
    // From 260 take the parent's 100 and half the knob's width, 10: the knob goes to 150, and 150
    // / 200 is 0.75.
    frameAt(100 + 150 + 10, 10);  // the knob's middle under the mouse
    EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0], 0.5f) << "the first report carries the value before the move";
    // Both extremes overshoot the path. 1900 would put the knob at 1790 and 0 would put it at
    // -110, so the value is held at 1 and at 0.
    frameAt(1900, 10);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    frameAt(0, 10);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);

    slider->reportMode = 0;
    reports.clear();
    // The release has to be seen by a frame, which drops the focus and sends the single report of
    // mode 0, now with the current value.
    input.keyStates->state[1] = InputSystem::eKeyWentUp;
    frameAt(0, 10);
    EXPECT_EQ(focusedUIObject, nullptr) << "released: the drag ends";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0], 0.0f);
    // setValue keeps to the range as well: 7 becomes 1.
    slider->setValue(7.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
}

TEST_F(UITest, SliderBarsShowTheirValueWithOneDecimal) {
    auto* bar = new UISliderBar();
    bar->Initialize(0, 0, 200, 13);
    manager->addUIObject(bar);
    EXPECT_FLOAT_EQ(bar->slider->endPoint[0], 185.0f);
    bar->slider->setValue(0.25f);
    // The label takes its text from the slider during a frame. The mouse is parked far from the
    // bar so that it cannot move the knob.
    frameAt(1900, 1000);
    // 0.25 lies midway between two one-decimal values and comes out as 0.2, not 0.3.
    EXPECT_EQ(bar->valueLabel->text, L"0.2");
    bar->slider->setValue(1.0f);
    frameAt(1900, 1000);
    EXPECT_EQ(bar->valueLabel->text, L"1.0");
}

TEST_F(UITest, ProgressBarsDrawTheEmptyThenTheFilledPart) {
    auto* bar = new UIProgressBar();
    bar->Initialize(0, 0, 200, 20);
    manager->addUIObject(bar);
    // Emptied first, so that quads from earlier drawing are not taken for the bar's own.
    renderer.quads.clear();
    manager->Render();
    EXPECT_TRUE(renderer.quads.empty()) << "no picture: nothing of itself";
    bar->setTexture("ui/textures/bar.tga");
    bar->setValue(0.25f);
    EXPECT_EQ(bar->label->text, L"25");
    manager->Render();
    // A lower bound only, as the test is about the first two quads: the empty part over the full
    // 200 pixels, then the filled part over 0.25 * 200 = 50.
    ASSERT_GE(renderer.quads.size(), 2u);
    EXPECT_FLOAT_EQ(renderer.quads[0].rect.width, 200.0f);
    EXPECT_NEAR(renderer.quads[1].rect.width, 50.0f, 1e-3);
    // The switch is set before setValue because that call writes the label.
    bar->showPercent = false;
    bar->setValue(0.5f);
    EXPECT_EQ(bar->label->text, L"");
}

TEST_F(UITest, YesNoDialogsCallTheirCallbacksOnPress) {
    auto* dialog = new UIYesNoDialog();
    dialog->Initialize(660, 300, 600, 353);
    manager->addUIObject(dialog);
    int yes = 0, no = 0;
    dialog->yesCallback = [&](bool) { ++yes; };
    dialog->noCallback = [&](bool) { ++no; };
    dialog->setMessage(L"\"A\" already exists!  Overwrite?");
    EXPECT_EQ(dialog->message->text, L"\"A\" already exists!  Overwrite?");
    EXPECT_EQ(dialog->yesButton->label->text, L"Yes, Do it!");
    // Entry 1 is the left mouse button. The call with false is a release and must not count, so
    // the two calls on this button add up to one yes.
    dialog->yesButton->keyCallbacks[1](false);
    dialog->yesButton->keyCallbacks[1](true);
    dialog->noButton->keyCallbacks[1](true);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
}

// The yes callback runs from a table that belongs to the button, which belongs to the dialog.
// Deleting the dialog on the spot would destroy the function while it runs, so it is only detached
// and queued.
TEST_F(UITest, DialogsRemovedFromTheirOwnButtonsGoAtTheEndOfTheFrame) {
    auto* dialog = new UIYesNoDialog();
    dialog->Initialize(0, 0, 600, 353);
    manager->addUIObject(dialog);
    dialog->yesCallback = [&](bool) { manager->getRoot()->removeChildDeferred(dialog); };
    frameAt(30, 300);  // over the yes button: its table is installed
    // The input keeps a pointer to the button's own table, not a copy. The pointer therefore has
    // to be given back when the button is deleted.
    ASSERT_EQ(input.overrideCallbacks, &dialog->yesButton->keyCallbacks);
    input.keyStates->state[1] = InputSystem::eKeyWentDown;
    input.update();  // the callback runs from inside the installed table
    // The dialog leaves the tree at once, but stays in memory until the next frame empties the
    // queue.
    EXPECT_TRUE(manager->getRoot()->children.empty());
    EXPECT_EQ(UIObject::deferredDeleteCount(), 1u);
    frameAt(30, 300);
    EXPECT_EQ(UIObject::deferredDeleteCount(), 0u);
    EXPECT_EQ(input.overrideCallbacks, nullptr) << "the deleted button gave its table back";
}

TEST_F(UITest, OptionListsPageTenRowsAtATime) {
    // One full page, one row more than a page, and a second page partly filled.
    for (int rows : {10, 11, 17}) {
        auto* list = new UIItemListBox();
        list->Initialize(462, 50, 998, 552);
        manager->addUIObject(list);
        for (int i = 0; i < rows; ++i) {
            auto* w = new UIButton();
            w->Initialize(0, 0, 237, 36);
            list->addItem(L"Row " + std::to_wstring(i), w);
        }
        // Rounds up: 10 rows give 1 page, 11 and 17 rows give 2.
        const int pages = (rows + 9) / 10;
        EXPECT_EQ(list->pageCount, pages);
        EXPECT_EQ(list->pageLabel->text, L"1 / " + std::to_wstring(pages));
        EXPECT_FALSE(list->pageLabel->hidden) << rows;
        EXPECT_FALSE(list->nextButton->hidden);
        EXPECT_FLOAT_EQ(list->bottomBar->controller.position[1], 604.0f);
        EXPECT_FLOAT_EQ(list->rows[1]->controller.position[1], 85.0f);
        EXPECT_TRUE(list->rows[1]->odd);
        // The control's right edge stays inside the row.
        EXPECT_FLOAT_EQ(list->rows[0]->widget->controller.position[0], 998.0f - 237.0f - 12.0f);
        EXPECT_EQ(list->rows.back()->hidden, rows > 10);
        // Called twice on purpose. With at most two pages the second call has nowhere to go and
        // must stay on the last page; previousPage below is tried against the first page in the
        // same way.
        list->nextPage(true);
        list->nextPage(true);
        EXPECT_EQ(list->currentPage, pages - 1);
        // i / 10 is the page a row belongs to. With 17 rows, rows 10 to 16 show on the last page
        // and rows 0 to 9 are hidden.
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(list->rows[static_cast<size_t>(i)]->hidden, i / 10 != pages - 1) << i;
        list->previousPage(true);
        list->previousPage(true);
        EXPECT_EQ(list->currentPage, 0);
        EXPECT_EQ(list->pageLabel->text, L"1 / " + std::to_wstring(pages));
        manager->removeUIObject(list);
    }
}

// The bindings are stored from key to action. An action without a user key takes the default key
// and is written to the configuration; one without either shows an empty caption and adds no
// entry, which leaves the map at two.
TEST_F(UITest, KeybindRowsShowTheUsersKeyOrAdoptTheStatesOwn) {
    GameConfig config(GameConfig::DefaultsOnly{});
    config.userKeybinds = {{L"F", L"Jump"}};
    auto* list = new UIItemListBox();
    list->Initialize(0, 0, 998, 552);
    // Must be set before the rows are added, because the captions are read with no frame in
    // between.
    list->keybindSource.config = &config;
    list->keybindSource.defaultKey = [](const std::wstring& action) {
        return action == L"Crouch" ? std::wstring(L"C") : std::wstring();
    };
    manager->addUIObject(list);
    list->addKeybindItem(L"Jump", L"Jump");
    list->addKeybindItem(L"Crouch", L"Crouch");
    list->addKeybindItem(L"Chat", L"Chat Mode");
    auto caption = [&](size_t i) { return static_cast<UIButton*>(list->rows[i]->widget)->label->text; };
    EXPECT_EQ(caption(0), L"F");
    EXPECT_EQ(caption(1), L"C");
    EXPECT_EQ(config.userKeybinds[L"C"], L"Crouch") << "the state's key becomes the user's";
    EXPECT_EQ(caption(2), L"");
    EXPECT_EQ(config.userKeybinds.size(), 2u);
    auto* button = static_cast<UIKeybindButton*>(list->rows[0]->widget);
    EXPECT_EQ(button->actionName, L"Jump");
    EXPECT_FLOAT_EQ(button->controller.position[0], 998.0f - 124.0f - 12.0f) << "inside the row";
}

// The text made from a captured key is what gets stored, so it must lead back to the same code. A
// text that parsed to another code would bind the wrong key when read again.
TEST_F(UITest, CapturedKeysAreStoredAsTextThatParsesBack) {
    for (int code : {16, 17, 18, int('A'), int('5'), 32, 13, 27, 112, 123, 96, 105, 37, 40, 46, 186, 191, 222}) {
        const std::wstring text = UIKeybindButton::keyTextFor(code);
        EXPECT_EQ(InputSystem::parseKeyName(text), code) << code;
        const int combo = InputSystem::parseKeyCombo(text);
        // A modifier can come back as a bit of the combination, so the three bits are masked off
        // before the codes are compared.
        EXPECT_EQ(combo & ~(InputSystem::kShiftBit | InputSystem::kAltBit | InputSystem::kCtrlBit), code) << code;
    }
    EXPECT_EQ(UIKeybindButton::keyTextFor(17), L"Ctrl");
}

TEST_F(UITest, ScrollingListsShowSixteenRowsAndSelectOne) {
    auto* list = new UIListBox();
    list->Initialize(462, 50, 365, 430);
    manager->addUIObject(list);
    for (int i = 0; i < 20; ++i)
        list->addItem(L"World " + std::to_wstring(i));
    // The first and last visible rows and the rows' positions are worked out here, so the checks
    // come after it.
    list->layout();
    EXPECT_EQ(list->selectedText, L"World 0") << "the first row added is the selection";
    EXPECT_EQ(list->lastVisible, 15);
    EXPECT_FALSE(list->rows[15]->hidden);
    EXPECT_TRUE(list->rows[16]->hidden);
    EXPECT_FLOAT_EQ(list->rows[1]->controller.position[1], 80.0f);
    int scrolls = 0;
    for (int i = 0; i < 10; ++i) {
        const int before = list->firstVisible;
        list->scrollDown(true);
        // Counts only the calls that moved the list. With 20 rows and 16 visible, the first row
        // can go no further than 4, and the other six calls change nothing.
        scrolls += list->firstVisible != before;
    }
    EXPECT_EQ(scrolls, 4);
    EXPECT_TRUE(list->rows[0]->hidden);
    list->scrollUp(true);
    EXPECT_EQ(list->firstVisible, 3);

    // The list holds one selection: choosing row 5 replaces its text and clears the mark on row 0.
    list->rows[5]->select(true);
    EXPECT_EQ(list->selectedText, L"World 5");
    EXPECT_FALSE(list->rows[0]->selected);
    // Shown as chosen: one bar across the list behind the chosen row only.
    renderer.quads.clear();
    manager->Render();
    float row[2];
    list->rows[5]->getAbsolutePosition(row);
    int bars = 0;
    for (const auto& q : renderer.quads)
        if (q.texture.empty() && q.color[3] == 1.0f && q.rect.width > 300.0f) {
            ++bars;
            EXPECT_LE(q.rect.x, row[0]);
            // The row's position counts down from the top of the 1080 pixel screen, the quad's
            // counts up from the bottom, hence the subtraction.
            EXPECT_NEAR(q.rect.y + q.rect.height / 2, 1080.0f - row[1] - 8.0f, 8.0f) << "behind the chosen row";
        }
    EXPECT_EQ(bars, 1);
    list->removeItem(L"World 5");
    EXPECT_EQ(list->selectedText, L"") << "removing a row clears the selection";
    EXPECT_EQ(list->rows.size(), 19u);
    // rowCount does not shrink with rows, so rows.size() is the number to use for the rows
    // present.
    EXPECT_EQ(list->rowCount, 20) << "rows ever added";

    auto* small = new UIListBox();
    small->Initialize(0, 0, 365, 430);
    manager->addUIObject(small);
    for (int i = 0; i < 10; ++i)
        small->addItem(L"W" + std::to_wstring(i));
    small->layout();
    // Ten rows fit in the sixteen places, so there is nothing to scroll and the first row stays at
    // 0.
    small->scrollDown(true);
    EXPECT_EQ(small->firstVisible, 0);
    UIListBoxText orphan;
    orphan.select(true);  // no list: ignored
}

TEST_F(UITest, DurabilityBarsBlendTheirColourAndHideInCreative) {
    GameConfig config(GameConfig::DefaultsOnly{});
    config.gameMode = 1;
    // The global pointer refers to a local, so the last line of the test sets it back to null.
    EngineGlobals::getInstance()->gameConfig = &config;
    const float full[3] = {0, 255, 0}, low[3] = {255, 0, 0};
    std::copy(full, full + 3, manager->fullDurabilityColor);
    std::copy(low, low + 3, manager->lowDurabilityColor);
    for (float barHeight : {9.0f, 0.0f}) {
        // Set before the slot is created, since the bar's position is read straight after the slot
        // is added.
        manager->barHeight = barHeight;
        auto* slot = new UISingleInvSlot();
        slot->Initialize(0, 0, 80, 80);
        manager->addUIObject(slot);
        UICompositeSprite* icon = slot->icon;
        const float y = icon->barBackground->controller.position[1];
        EXPECT_TRUE(std::isfinite(y));
        // The height is used as a divisor: 9 gives 62 * 8/9, about 55.1. A height of 0 takes the
        // fixed factor 0.9 instead, giving 55.8, so the position stays finite.
        EXPECT_NEAR(y, barHeight != 0 ? 62.0f * (1 - 1 / 9.0f) : 62.0f * 0.9f, 1e-3) << barHeight;
        TestItem pick(L"Pick", IInventoryItem::eEquipable, 50, 100);
        slot->setItem(&pick);
        EXPECT_FLOAT_EQ(icon->barValue, 0.5f);
        // Half worn is halfway between the two colours: red and green are both 127.5 on the 0 to
        // 255 scale of the manager, and the quad wants them divided by 255.
        EXPECT_NEAR(icon->barFill->color[0], 127.5f / 255.0f, 1e-5);
        EXPECT_NEAR(icon->barFill->color[1], 127.5f / 255.0f, 1e-5);
        EXPECT_FLOAT_EQ(icon->barFill->controller.size[0], icon->barBackground->controller.size[0] / 2);
        EXPECT_FALSE(icon->barFill->hidden);
        EXPECT_EQ(icon->iconPicture->texturePath, "icons/Pick.tga");
        // The slot was given a pointer to a local item, so it is emptied and removed before the
        // item goes out of scope.
        slot->setItem(nullptr);
        EXPECT_TRUE(icon->hidden);
        manager->removeUIObject(slot);
    }
    config.gameMode = 0;
    auto* slot = new UISingleInvSlot();
    slot->Initialize(0, 0, 80, 80);
    manager->addUIObject(slot);
    TestItem pick(L"Pick", IInventoryItem::eEquipable, 10, 100);
    slot->setItem(&pick);
    EXPECT_TRUE(slot->icon->barFill->hidden) << "creative never shows the bar";
    TestItem broken(L"Odd", IInventoryItem::eEquipable, 10, 0);
    slot->setItem(&broken);
    EXPECT_FLOAT_EQ(slot->icon->barValue, 0.0f) << "no maximum: no division";
    EngineGlobals::getInstance()->gameConfig = nullptr;
}

// Hovers over a slot twice, without and with devMode. The tip needs more than half a second of
// hovering: 0.4 is too short, 0.2 more makes 0.6.
TEST_F(UITest, SlotToolTipsNeedDevModeAndHalfASecond) {
    GameConfig config(GameConfig::DefaultsOnly{});
    for (bool dev : {false, true}) {
        config.devMode = dev;
        EngineGlobals::getInstance()->gameConfig = &config;
        auto* slot = new UISingleInvSlot();
        slot->Initialize(0, 0, 80, 80);
        manager->addUIObject(slot);
        TestItem stone(L"Stone", IInventoryItem::ePlaceableMaterial);
        slot->setItem(&stone);
        frameAt(40, 40);
        frameAt(40, 40, 0.4);
        // The tip may not exist yet, so the pointer is tested before its hidden flag.
        EXPECT_TRUE(!manager->toolTip || manager->toolTip->hidden);
        frameAt(40, 40, 0.2);
        EXPECT_EQ(manager->toolTip && !manager->toolTip->hidden, dev);
        frameAt(1000, 1000);
        EXPECT_TRUE(!manager->toolTip || manager->toolTip->hidden);
        manager->removeUIObject(slot);
    }
    EngineGlobals::getInstance()->gameConfig = nullptr;
}
