#pragma once
#include "ui/UIStaticText.h"

class UIListBox;

// One selectable name of a UIListBox.
class UIListBoxText : public UIStaticText {
public:
    void onMouseEnter() override;
    void onMouseLeave() override;
    void select(bool pressed);
    void setColor(const float c[4]);

    bool selected = false;
    UIListBox* list = nullptr;
};
