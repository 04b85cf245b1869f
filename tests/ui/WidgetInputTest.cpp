/*
 * Moves a simulated mouse over widgets and checks who receives input: enter and leave order, the
 * override key tables, focus, button states and key capture. Each frameAt() sets the cursor and
 * runs the manager's Process(), which enters and leaves widgets. Entering points
 * input.overrideCallbacks at the widget's own keyCallbacks and keeps the previous tables in
 * savedCallbacks, so nested widgets form a chain that leaving unwinds. Key states are written by
 * hand into input.keyStates, and bound callbacks run on input.update(), so a press is set first,
 * then shown to a frame, then dispatched.
 */
#include "UITestFixture.h"
#include "ui/UIButton.h"
#include "ui/UIContainer.h"
#include "ui/UIKeybindButton.h"
#include "ui/UIKeybindListener.h"
#include "ui/UIObjectWithInput.h"
#include "ui/UIStaticText.h"

namespace {
// Logs its enter and leave callbacks by name.
class Probe : public UIObjectWithInput {
public:
    // The log is kept by reference, so it must outlive every frame or hide() that can still call
    // the callbacks below.
    Probe(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
    void onMouseEnter() override {
        // The name goes in before the base handler runs, so the log shows the order in which
        // widgets were told, whatever the base does. The base call has to stay, since the tests
        // also check the override tables that change on entering.
        log.push_back("enter " + name);
        UIObjectWithInput::onMouseEnter();
    }
    void onMouseLeave() override {
        log.push_back("leave " + name);
        UIObjectWithInput::onMouseLeave();
    }
    std::string name;
    std::vector<std::string>& log;
};

// The raw pointer is handed to a parent or to the manager by the caller; the tests here do not
// delete it themselves.
Probe* probe(const char* name, std::vector<std::string>& log, float x, float y, float w, float h) {
    auto* p = new Probe(name, log);
    p->Initialize(x, y, w, h);
    return p;
}
}

TEST_F(UITest, LeavesComeBeforeEntersAndEdgesAreOutside) {
    std::vector<std::string> log;
    Probe* a = probe("a", log, 0, 0, 100, 100);
    Probe* b = probe("b", log, 200, 0, 100, 100);
    manager->addUIObject(a);
    manager->addUIObject(b);

    frameAt(50, 50);
    // Children are visited last to first, so b is reached before a. The expected order therefore
    // needs all leaves finished before the first enter; a single pass would give "enter b" ahead
    // of "leave a".
    frameAt(250, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a", "enter b"}));
    EXPECT_EQ(input.overrideCallbacks, &b->keyCallbacks) << "b saved the tables a had restored";
    // Leaving a had already put back the null table, so null is what b saved. Had b entered first,
    // it would hold a pointer to a's table and restore it later.
    EXPECT_EQ(b->savedCallbacks, nullptr);

    log.clear();
    // b spans x 200 to 300 and y 0 to 100, and each point lies exactly on one of its edges. The
    // first one makes b leave; the other three must add nothing, which is why a single entry is
    // expected.
    for (auto [x, y] : {std::pair{200, 50}, std::pair{300, 50}, std::pair{250, 0}, std::pair{250, 100}})
        frameAt(x, y);
    EXPECT_EQ(log, (std::vector<std::string>{"leave b"})) << "all four edges are outside";
    EXPECT_EQ(input.overrideCallbacks, nullptr);
}

TEST_F(UITest, NestedBindingsStackAndUnwind) {
    std::vector<std::string> log;
    Probe* window = probe("window", log, 0, 0, 400, 400);
    Probe* button = probe("button", log, 10, 10, 50, 50);
    window->addChild(button);
    manager->addUIObject(window);

    frameAt(200, 200);
    EXPECT_EQ(input.overrideCallbacks, &window->keyCallbacks);
    frameAt(20, 20);
    EXPECT_EQ(input.overrideCallbacks, &button->keyCallbacks);
    // The button entered while the window stayed entered, so it saved the window's table. Moving
    // back to (200, 200) leaves just the button, and that saved pointer is what makes the window's
    // keys work again.
    EXPECT_EQ(button->savedCallbacks, &window->keyCallbacks);
    frameAt(200, 200);
    EXPECT_EQ(input.overrideCallbacks, &window->keyCallbacks);

    // Leaving both in one frame: the window leaves first, from under the
    // button, so the button's leave must not put the window's tables back
    // (keys would reach a widget the mouse is not over).
    frameAt(20, 20);
    frameAt(900, 900);
    EXPECT_EQ(log.back(), "leave button");
    EXPECT_EQ(input.overrideCallbacks, nullptr);
    EXPECT_EQ(button->savedCallbacks, nullptr);
}

TEST_F(UITest, HidingAnInputWidgetEndsItsBindingsAtOnce) {
    std::vector<std::string> log;
    Probe* p = probe("p", log, 0, 0, 100, 100);
    manager->addUIObject(p);
    frameAt(50, 50);
    input.keyStates->state[65] = InputSystem::eKeyHeld;
    // No frame runs between hide() and the checks, so the leave, the table restore and the key
    // release must all happen inside hide() itself.
    p->hide();
    EXPECT_EQ(log.back(), "leave p");
    EXPECT_EQ(input.overrideCallbacks, nullptr);
    EXPECT_EQ(input.keyStates->state[65], InputSystem::eKeyUp) << "a key held over the widget does not reach the game";

    // A plain widget keeps its mouse-over flag while hidden.
    auto* plain = new UIContainer();
    plain->Initialize(200, 0, 100, 100);
    manager->addUIObject(plain);
    frameAt(250, 50);
    plain->hide();
    EXPECT_TRUE(plain->mouseOver);
}

TEST_F(UITest, DeletingWidgetsClearsFocusAndOverridesThatReferToThem) {
    std::vector<std::string> log;
    Probe* window = probe("window", log, 0, 0, 400, 400);
    Probe* button = probe("button", log, 10, 10, 50, 50);
    window->addChild(button);
    manager->addUIObject(window);
    frameAt(20, 20);
    ASSERT_TRUE(button->setFocus(true));
    ASSERT_EQ(focusedUIObject, button);

    // The window is removed, yet the focus and the override tables belong to its child, so the
    // cleanup has to cover the whole subtree. Both tables, callbacks and intervals, must be let
    // go.
    manager->removeUIObject(window);
    EXPECT_EQ(focusedUIObject, nullptr);
    EXPECT_EQ(input.overrideCallbacks, nullptr);
    EXPECT_EQ(input.overrideIntervals, nullptr);

    // A widget entered later saved the tables of one deleted before it
    // leaves: it gets the deleted widget's own saved tables instead.
    Probe* under = probe("under", log, 0, 0, 400, 400);
    Probe* over = probe("over", log, 0, 0, 400, 400);
    manager->addUIObject(under);
    manager->addUIObject(over);
    frameAt(100, 100);
    // Children are visited last to first: "over" entered first, "under" saved its tables.
    ASSERT_EQ(input.overrideCallbacks, &under->keyCallbacks);
    ASSERT_EQ(under->savedCallbacks, &over->keyCallbacks);
    // The chain was under -> over -> null. Removing over hands its own saved null to under, so
    // when under leaves on the next frame it restores null and not a pointer into a deleted
    // widget.
    manager->removeUIObject(over);
    EXPECT_EQ(under->savedCallbacks, nullptr);
    frameAt(900, 900);
    EXPECT_EQ(input.overrideCallbacks, nullptr);
}

TEST_F(UITest, FocusMovesTheWidgetOnTop) {
    std::vector<std::string> log;
    auto* first = probe("first", log, 0, 0, 10, 10);
    auto* second = probe("second", log, 0, 0, 10, 10);
    auto* label = new UIStaticText();
    label->focusable = false;
    manager->addUIObject(first);
    manager->addUIObject(second);
    manager->addUIObject(label);
    // Asking with false is refused, and so is a widget that is not focusable; neither changes the
    // order of the children.
    EXPECT_FALSE(first->setFocus(false));
    EXPECT_FALSE(label->setFocus(true));
    EXPECT_TRUE(first->setFocus(true));
    auto& children = manager->getRoot()->children;
    EXPECT_EQ(children.back(), first);
    // Still three entries: first was moved from the front to the back of the list, not listed a
    // second time.
    EXPECT_EQ(children.size(), 3u);
    EXPECT_EQ(focusedUIObject, first);
    clearUIFocus();
    EXPECT_EQ(focusedUIObject, nullptr);
}

TEST_F(UITest, ButtonStatesFollowTheMouseAndItsBindings) {
    auto* button = new UIButton();
    button->Initialize(0, 0, 200, 100);
    button->setTexture("ui/button.tga");
    button->setText(L"Play");
    int clicks = 0;
    // The callback adds its bool, so a press counts 1 and a release would count 0.
    button->bindInput(
        L"LClick", [&](bool pressed) { clicks += pressed; }, InputSystem::kOncePerPress);
    manager->addUIObject(button);
    ASSERT_NE(button->label, nullptr);
    EXPECT_EQ(button->buttonState, UIButton::eStateNormal);

    frameAt(50, 50);
    EXPECT_EQ(button->buttonState, UIButton::eStateMouseOver);
    EXPECT_EQ(renderer.sounds, (std::vector<std::wstring>{L"MouseOver"}));
    EXPECT_FLOAT_EQ(button->label->color[1], 140.0f / 255.0f);

    // Index 1 is the left mouse button's virtual key code. The frame turns the button to its
    // pressed look, but the click is counted after input.update() has dispatched the callback.
    input.keyStates->state[1] = InputSystem::eKeyWentDown;
    frameAt(50, 50);
    EXPECT_EQ(button->buttonState, UIButton::eStatePressed);
    EXPECT_FLOAT_EQ(button->label->color[0], 0.0f);
    input.update();
    EXPECT_EQ(clicks, 1) << "the click goes to the button, through the override tables";

    frameAt(900, 900);
    EXPECT_EQ(button->buttonState, UIButton::eStateNormal);
    EXPECT_FLOAT_EQ(button->label->color[0], 240.0f / 255.0f);

    // Disabled while the mouse is away, so the next frame tests a fresh entry: it must neither
    // change the state nor install the button's key tables.
    button->buttonState = UIButton::eStateDisabled;
    frameAt(50, 50);
    EXPECT_EQ(button->buttonState, UIButton::eStateDisabled);
    EXPECT_EQ(input.overrideCallbacks, nullptr) << "a disabled button takes no keys";
}

namespace {
// Records each key and action in call order. One listener serves all the buttons in the loop, so
// the newest call is at the back.
struct Listener : UIKeybindListener {
    void setUserKeybind(const std::wstring& key, const std::wstring& action) override {
        calls.emplace_back(key, action);
    }
    std::vector<std::pair<std::wstring, std::wstring>> calls;
};
}

TEST_F(UITest, KeybindButtonsCaptureTheNextKey) {
    Listener listener;
    struct Case {
        int code;
        const wchar_t* caption;
    };
    // A letter is shown as itself, 112 is the virtual key code of F1, and 0xE2 falls back to its
    // decimal code, 226.
    for (const Case& c : {Case{'W', L"W"}, Case{112, L"F1"}, Case{0xE2, L"Code: 226"}}) {
        auto* button = new UIKeybindButton(&listener);
        button->Initialize(0, 0, 100, 40);
        button->actionName = L"Walk";
        manager->addUIObject(button);
        // Capture starts on true alone; a call with false leaves the button idle.
        button->startCapture(false);
        EXPECT_FALSE(button->capturing);
        button->startCapture(true);
        EXPECT_EQ(focusedUIObject, button);
        EXPECT_EQ(button->label->text, L"???");
        // Set down before the message arrives, so the later check for eKeyUp proves that capturing
        // released the key and it cannot also trigger a bound action.
        input.keyStates->state[c.code] = InputSystem::eKeyWentDown;
        EXPECT_EQ(manager->handleMessage(WM_KEYDOWN, c.code), 0) << "the message is never consumed";
        EXPECT_EQ(button->label->text, c.caption);
        EXPECT_EQ(button->capturedKey, c.code);
        EXPECT_FALSE(button->capturing);
        EXPECT_EQ(focusedUIObject, nullptr);
        EXPECT_EQ(input.keyStates->state[c.code], InputSystem::eKeyUp);
        EXPECT_EQ(listener.calls.back().second, L"Walk");
        // Each round places its button on the same rectangle, so the old one goes before the next
        // is added.
        manager->removeUIObject(button);
    }
    EXPECT_EQ(manager->handleMessage(WM_KEYDOWN, 'A'), 0) << "no focus: nothing consumed";
}
