#pragma once
#include "ui/UIStaticText.h"

class UIListBox;

// One selectable name of a UIListBox: khaki, orange under the mouse, and
// dark on an orange bar while selected.
class UIListBoxText : public UIStaticText {
public:
    void onMouseEnter() override;
    void onMouseLeave() override;
    void select(bool pressed);
    void setColor(const float c[4]);
    // A selected row stands on a bar across its list.
    void draw() override;

    bool selected = false;
    UIListBox* list = nullptr;
};
