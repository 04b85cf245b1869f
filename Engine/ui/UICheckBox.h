#pragma once
#include "ui/UIObjectWithInput.h"
#include <string>

class UIStaticText;

// A three-state box over a picture of three rows (unchecked, checked,
// locked). The owner binds "LClick" to its own callback, which toggles.
class UICheckBox : public UIObjectWithInput {
public:
    enum eCheckState { eNone = -1, eChecked = 0, eUnchecked = 1, eLocked = 2 };

    ~UICheckBox() override;
    void draw() override;
    void onClear() override;
    void onMouseEnter() override;

    void setTexture(const std::string& path);
    void toggle();
    void setChecked(bool checked);
    void setLabel(const std::wstring& text);

    UIStaticText* label = nullptr;
    int checkState = eNone;
    UIRenderer::TextureHandle texture = nullptr;
    std::string texturePath;
    float pictureRow = 0.0f;

private:
    void releaseTexture();
};
