#pragma once
#include "ui/UIObject.h"
#include <functional>
#include <string>

class GameConfig;
class UIKeybindListener;
class UISprite;
class UIStaticText;

// One row of an option list: a striped caption with a control at its right
// end, or, for an input action, a key-binding button the row makes.
class UIListBoxInputItem : public UIObject {
public:
    // Where a key-binding row finds the keys: the user's bindings, the
    // playing state's own binding of the action, and who is told of a capture.
    struct KeybindSource {
        GameConfig* config = nullptr;
        std::function<std::wstring(const std::wstring& action)> defaultKey;
        UIKeybindListener* listener = nullptr;
    };

    UIListBoxInputItem(bool odd, const std::wstring& text, UIObject* widget);
    UIListBoxInputItem(bool odd, const std::wstring& text, const std::wstring& actionName, KeybindSource source);
    void onInitialize() override;

    // The user's key for the action, else the state's own (which then becomes
    // the user's).
    std::wstring getKeybindText(const std::wstring& actionName);

    // Between the control's right edge and the row's.
    static constexpr float kWidgetMargin = 12.0f;

    UISprite* stripe = nullptr;
    UIStaticText* label = nullptr;
    UIObject* widget = nullptr;
    bool odd = false;
    std::wstring text;
    std::wstring actionName;

private:
    KeybindSource keys;
};
