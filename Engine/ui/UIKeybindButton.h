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

    int capturedKey = 0;
    UIKeybindListener* optionsDialog;
    std::wstring actionName;
    bool capturing = false;
};
