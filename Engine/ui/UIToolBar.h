#pragma once
#include "ui/UIObject.h"

class UISprite;

// The creative tool selector: six tools, the current one largest.
class UIToolBar : public UIObject {
public:
    static constexpr int kTools = 6;

    void onInitialize() override;
    void onClear() override;
    void setTool(int tool);
    void layoutTools();

    UISprite* normalPictures[kTools] = {};
    UISprite* selectedPictures[kTools] = {};
    int currentTool = 0;
};
