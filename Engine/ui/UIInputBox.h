#pragma once
#include "ui/UIObjectWithInput.h"
#include <functional>
#include <string>

class UIAlphaBox;
class UIStaticText;

// A single-line text entry fed with virtual-key codes; the owner binds
// "LClick" to the box's setFocus so a click starts the editing.
class UIInputBox : public UIObjectWithInput {
public:
    static constexpr size_t kMaxLength = 1024;

    void onInitialize() override;
    void draw() override;
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onFocus() override;
    void onLoseFocus() override;

    void setText(const std::wstring& text);
    void setDefaultText(const std::wstring& text);
    std::wstring getText() const { return text; }
    void setBackgroundColor(const float c[4]);

    // The characters a key appends (empty: none); "%%" for a percent sign.
    static std::wstring keyText(int key, bool shift, bool digitsOnly);
    // Whether Shift is down at this moment; unset, the current input system's
    // key state is asked. The window layer wires the live keyboard in.
    static std::function<bool()> shiftHeld;

    std::function<void()> submitCallback;
    // Called after every key that changed the text (the creative search).
    std::function<void()> textChangedCallback;
    float normalColor[4] = {1.0f, 1.0f, 1.0f, 0.25f};
    float hoverColor[4] = {0.8f, 1.0f, 0.8f, 0.25f};
    float focusColor[4] = {0.8f, 1.0f, 0.8f, 0.35f};
    bool digitsOnly = false;
    UIAlphaBox* background = nullptr;
    UIStaticText* label = nullptr;
    std::wstring text;
    std::wstring defaultText;
    int scrollOffset = 0;

private:
    float labelWidthFrom(int offset) const;
    void fit();
};
