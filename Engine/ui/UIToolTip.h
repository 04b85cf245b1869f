#pragma once
#include "ui/UIObject.h"
#include <string>

class UIAlphaBox;
class UIStaticText;

// A label on a dark box; shown by the UIManager, outside the tree.
class UIToolTip : public UIObject {
public:
    void onInitialize() override;
    void onClear() override;
    void setText(const std::wstring& text);

    UIAlphaBox* background = nullptr;
    UIStaticText* label = nullptr;
};
