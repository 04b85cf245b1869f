#pragma once
#include "ui/UIObject.h"
#include <string>

// A picture widget.
class UISprite : public UIObject {
public:
    UISprite() = default;
    UISprite(const UISprite& other);
    ~UISprite() override;

    // False (and no texture) for an empty path or one that cannot be loaded.
    bool setTexture(const std::string& path);
    void clearTexture();
    void draw() override;

    UIRenderer::TextureHandle texture = nullptr;
    std::string texturePath;
};
