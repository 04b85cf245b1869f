/*
 * Holds one counted texture reference and draws the whole picture over the widget's rectangle.
 */
#include "ui/UISprite.h"

UISprite::UISprite(const UISprite& other) : UIObject(other) {
    if (other.texture)
        setTexture(other.texturePath);
}

UISprite::~UISprite() {
    clearTexture();
}

void UISprite::clearTexture() {
    dropTexture(texture, texturePath);
}

bool UISprite::setTexture(const std::string& path) {
    if (path.empty())
        return false;
    // The old texture goes first, so a failed load leaves the sprite blank.
    clearTexture();
    if (UIRenderer* r = renderer())
        texture = r->acquireTexture(path);
    if (texture)
        texturePath = path;
    return texture != nullptr;
}

void UISprite::draw() {
    UIRenderer* r = renderer();
    if (!texture || !r)
        return;
    const float topLeft[2] = {0.0f, 0.0f};
    const float extent[2] = {1.0f, 1.0f};
    const float alpha = controller.opacity;
    r->drawTexturedQuad(texture, getScreenRect(true), topLeft, extent, &alpha);
}
