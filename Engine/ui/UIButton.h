#pragma once
#include "ui/UIObjectWithInput.h"
#include <string>

class UIStaticText;

// A picture with a caption; the click is whatever the owner binds to "LClick".
class UIButton : public UIObjectWithInput {
public:
    enum eButtonState { eStateNone = -1, eStateNormal = 0, eStateDisabled = 1, eStateMouseOver = 2, eStatePressed = 3 };

    UIButton() = default;
    UIButton(const UIButton& other);
    ~UIButton() override;

    void setTexture(const std::string& path);
    void setText(const std::wstring& text, const std::wstring& fontName, int pointSize, const float offset[2]);
    void setText(const std::wstring& text);
    // The caption's text; empty without a caption.
    std::wstring getText() const;
    void setValueText(const std::wstring& text, const std::wstring& fontName, const float offset[2]);

    void draw() override;
    void onClear() override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onMouseOver(const float relativeMouse[2]) override;

    UIRenderer::TextureHandle texture = nullptr;
    std::string texturePath;
    UIStaticText* label = nullptr;
    int buttonState = eStateNone;
    float topLeftUV[2] = {0.0f, 0.0f};
    float uvExtent[2] = {1.0f, 1.0f};
    float labelColor[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};

    // Whether the draw sets the shader's opacity to the button's own; off,
    // the opacity of the previous textured draw stays (buttons then follow
    // their window's fade).
    bool drawWithOwnOpacity = false;

private:
    void createLabel(const std::wstring& text, const std::wstring& fontName, int pointSize, const float offset[2]);
    void setLabelColor(const float c[4]);
    void releaseTexture();
};
