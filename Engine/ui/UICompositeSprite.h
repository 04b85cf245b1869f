#pragma once
#include "ui/UIObject.h"
#include <string>

class UIAlphaBox;
class UISprite;

// An item icon with a durability bar across its lower part, in the colours
// of "Data/UIData.txt".
class UICompositeSprite : public UIObject {
public:
    UICompositeSprite();
    void onInitialize() override;
    void onClear() override;
    void setHidden(bool hidden) override;

    bool setTexture(const std::string& path);
    void setBarValue(float value);

    UISprite* iconPicture = nullptr;
    UIAlphaBox* barBackground = nullptr;
    UIAlphaBox* barFill = nullptr;
    float barValue = 0.0f;
    float fullColor[3] = {0.0f, 0.0f, 0.0f};
    float lowColor[3] = {0.0f, 0.0f, 0.0f};
    float fillColor[3] = {0.0f, 0.0f, 0.0f};
};
