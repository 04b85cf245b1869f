#pragma once
#include "core/InputSystem.h"
#include "ui/UIObject.h"
#include <functional>

// A widget whose own key bindings stand in for the game state's while the
// mouse is over it. Nested widgets stack: each saves the tables in force when
// the mouse entered and puts them back when it leaves.
class UIObjectWithInput : public UIObject {
public:
    UIObjectWithInput();
    UIObjectWithInput(const UIObjectWithInput& other);
    // Takes its tables out of the input system and out of every other
    // widget's saved pair, so nothing is left pointing at them.
    ~UIObjectWithInput() override;

    void onMouseEnter() override;
    void onMouseLeave() override;
    void onVisibilityChanged() override;
    virtual void setInputEnabled(bool enabled);

    void bindInput(const std::wstring& keyText, InputSystem::Callback callback, float interval);
    // The key goes back to whatever lies under this widget (the game state).
    void unbindInput(const std::wstring& keyText);

    bool inputEnabled = true;
    InputSystem::CallbackTable keyCallbacks;
    InputSystem::IntervalTable keyRepeatIntervals;
    InputSystem::CallbackTable* savedCallbacks = nullptr;
    InputSystem::IntervalTable* savedIntervals = nullptr;

protected:
    // A full-screen window taking over mouse and keys: it shows with a click,
    // frees the mouse, stops the game's key bindings and makes the UI modal.
    void openModal();
    // The reverse; the window's key tables are dropped outright, since with
    // input disabled its own leave would not give back what it saved.
    // afterHide runs right after the window is hidden.
    void closeModal(const std::function<void()>& afterHide = nullptr);

private:
    void registerLive();
};
