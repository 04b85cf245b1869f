/*
 * Swaps a widget's key tables into the input system when the mouse enters and back out when it
 * leaves. The tables in force form a chain: the input system points at the newest, and each
 * entered widget remembers the pair it displaced. A list of living widgets lets a leaving or dying
 * one find whoever saved its tables and close the gap. Modal windows use the same mechanism and
 * also switch the game's bindings, the mouse capture and the manager's modal flag.
 */
#include "ui/UIObjectWithInput.h"
#include "core/EngineGlobals.h"
#include "ui/UIManager.h"
#include "ui/UIRenderer.h"
#include <algorithm>
#include <cwctype>

namespace {
std::vector<UIObjectWithInput*>& liveWidgets() {
    static std::vector<UIObjectWithInput*> list;
    return list;
}
}

UIObjectWithInput::UIObjectWithInput() {
    focusable = true;
    registerLive();
}

UIObjectWithInput::UIObjectWithInput(const UIObjectWithInput& other)
    : UIObject(other),
      inputEnabled(other.inputEnabled),
      keyCallbacks(other.keyCallbacks),
      keyRepeatIntervals(other.keyRepeatIntervals) {
    // The copy has not been entered: it has nothing saved to give back.
    registerLive();
}

void UIObjectWithInput::registerLive() {
    liveWidgets().push_back(this);
}

UIObjectWithInput::~UIObjectWithInput() {
    auto& live = liveWidgets();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A widget that saved our tables will later restore what we had saved.
    for (UIObjectWithInput* w : live) {
        // If B was entered over A, B holds A's tables. When A dies, B takes over what A had saved
        // and skips the dead link.
        if (w->savedCallbacks == &keyCallbacks) {
            w->savedCallbacks = savedCallbacks;
            w->savedIntervals = savedIntervals;
        }
    }
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem) {
        if (input->overrideCallbacks == &keyCallbacks) {
            input->overrideCallbacks = savedCallbacks;
            input->overrideIntervals = savedIntervals;
            // Key states are reset only when no other widget's tables take over.
            if (!savedCallbacks)
                input->resetKeyStates();
        }
    }
}

void UIObjectWithInput::onMouseEnter() {
    if (!inputEnabled)
        return;
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (!input)
        return;
    // Pointers are saved and installed, not copies, so a key bound while the mouse is over the
    // widget works at once.
    savedCallbacks = input->overrideCallbacks;
    savedIntervals = input->overrideIntervals;
    input->overrideCallbacks = &keyCallbacks;
    input->overrideIntervals = &keyRepeatIntervals;
}

void UIObjectWithInput::onMouseLeave() {
    // A disabled widget gives nothing back here, so it has to be left before its input is
    // disabled.
    if (!inputEnabled)
        return;
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (!input)
        return;
    // Overlapping widgets are left in any order: only the one whose tables
    // are in use gives back what it saved; one left from under another is
    // taken out of the chain, so no later leave brings back its tables.
    if (input->overrideCallbacks == &keyCallbacks) {
        input->overrideCallbacks = savedCallbacks;
        input->overrideIntervals = savedIntervals;
        if (!savedCallbacks)
            input->resetKeyStates();
    }
    for (UIObjectWithInput* w : liveWidgets())
        if (w != this && w->savedCallbacks == &keyCallbacks) {
            w->savedCallbacks = savedCallbacks;
            w->savedIntervals = savedIntervals;
        }
    savedCallbacks = nullptr;
    savedIntervals = nullptr;
}

void UIObjectWithInput::onVisibilityChanged() {
    // Hiding counts as leaving, for the widget and its children, so unseen widgets do not keep
    // their tables in force.
    if (hidden)
        clearMouseOver();
}

void UIObjectWithInput::setInputEnabled(bool enabled) {
    inputEnabled = enabled;
}

void UIObjectWithInput::bindInput(const std::wstring& keyText, InputSystem::Callback callback, float interval) {
    std::wstring upper = keyText;
    // Upper case makes the spelling irrelevant: "LClick" and "lclick" reach the same combination.
    // Binding a combination again replaces its callback and interval.
    for (auto& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const int combo = InputSystem::parseKeyCombo(upper);
    keyCallbacks[combo] = std::move(callback);
    keyRepeatIntervals[combo] = interval;
}

void UIObjectWithInput::unbindInput(const std::wstring& keyText) {
    std::wstring upper = keyText;
    for (auto& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const int combo = InputSystem::parseKeyCombo(upper);
    keyCallbacks.erase(combo);
    keyRepeatIntervals.erase(combo);
}

void UIObjectWithInput::openModal() {
    if (UIRenderer* r = renderer())
        r->playSound(L"Click2");
    // Enabled before the window is shown, so the first mouse entry already installs its tables.
    setInputEnabled(true);
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem) {
        input->releaseMouse();
        input->suspendKeyBindings(true);
    }
    show();
    if (UIManager* m = manager())
        m->modal = true;
}

void UIObjectWithInput::closeModal(const std::function<void()>& afterHide) {
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (input) {
        input->captureMouse();
        input->suspendKeyBindings(false);
    }
    // Must come before the input is disabled: hiding triggers onMouseLeave, which returns early on
    // a disabled widget and would leave the key states and the chain as they were.
    hide();
    // At this point the UI is still modal and the window's input still enabled.
    if (afterHide)
        afterHide();
    setInputEnabled(false);
    if (UIManager* m = manager())
        m->modal = false;
    // The focused widget gets its onLoseFocus, so typed keys no longer go to a field in the closed
    // window.
    clearUIFocus();
    if (input) {
        input->overrideCallbacks = nullptr;
        input->overrideIntervals = nullptr;
    }
}
