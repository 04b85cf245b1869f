#pragma once
#include "ui/UIObject.h"

class UISprite;
class UISlider;
class UIStaticText;

// A horizontal slider on a bar picture with a one-decimal read-out.
class UISliderBar : public UIObject {
public:
    void onInitialize() override;
    int Process() override;

    UISprite* bar = nullptr;
    UISlider* slider = nullptr;
    UIStaticText* valueLabel = nullptr;
    UIStaticText* nameLabel = nullptr;
    float shownValue = -1.0f;
};
