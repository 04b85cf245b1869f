#pragma once
#include "ui/UIObject.h"
#include <string>

class UISprite;
class UIStaticText;

// A bar over a two-row picture: the empty bar on top, the full one below,
// filled from the left to its value.
class UIProgressBar : public UIObject {
public:
    ~UIProgressBar() override;
    void onInitialize() override;
    void onClear() override;
    void draw() override;

    void setTexture(const std::string& path);
    void setValue(float value);
    void setText(const std::wstring& text);

    UISprite* overlay = nullptr;
    UIStaticText* label = nullptr;
    UIRenderer::TextureHandle texture = nullptr;
    std::string texturePath;
    float value = 0.0f;
    bool showPercent = true;

private:
    void releaseTexture();
};
