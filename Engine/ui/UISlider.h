#pragma once
#include "ui/UIObjectWithInput.h"
#include <functional>

class UISprite;

// A draggable knob whose value is where it stands between two points; it
// holds the focus while dragged.
class UISlider : public UIObjectWithInput {
public:
    void onInitialize() override;
    int Process() override;
    void onMouseEnter() override;
    void onMouseLeave() override;

    void setValue(float value);
    float getValue() const;

    UISprite* knob = nullptr;
    float startPoint[2] = {0.0f, 0.0f};
    float endPoint[2] = {0.0f, 0.0f};
    bool vertical = true;
    std::function<void(float)> valueCallback;
    // 0: reported once when a drag ends; 1: every frame while dragging.
    int reportMode = 0;
};
