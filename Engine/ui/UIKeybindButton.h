#pragma once
#include "ui/UIButton.h"

class UIKeybindListener;

// A button that shows an action's key and, after a click, captures the next
// key pressed.
class UIKeybindButton : public UIButton {
public:
    explicit UIKeybindButton(UIKeybindListener* optionsDialog = nullptr);

    void startCapture(bool pressed);
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The key text stored for a captured code: one that the key parser reads
    // back as the same code ("Ctrl", not the display name "Control").
    static std::wstring keyTextFor(int code);

    int capturedKey = 0;
    UIKeybindListener* optionsDialog;
    std::wstring actionName;
    bool capturing = false;
};
