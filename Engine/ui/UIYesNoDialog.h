#pragma once
#include "ui/UIObject.h"
#include <functional>
#include <string>

class UIButton;
class UIStaticText;

// A confirmation box with "Yes" and "No" buttons; the owner sets the
// question and both callbacks.
class UIYesNoDialog : public UIObject {
public:
    void onInitialize() override;
    void setMessage(const std::wstring& text);

    std::function<void(bool)> yesCallback;
    std::function<void(bool)> noCallback;
    UIButton* yesButton = nullptr;
    UIButton* noButton = nullptr;
    UIStaticText* title = nullptr;
    UIStaticText* message = nullptr;
};
