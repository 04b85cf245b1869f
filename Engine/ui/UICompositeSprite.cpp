/*
 * Builds an icon picture with a two-part bar over it and keeps the bar's colour, width and
 * visibility in step with one value. onInitialize has to run first, since it creates the three
 * children that the setters test for. setBarValue stores the value and recolours and resizes the
 * fill; setHidden later reads the stored value to decide whether the bar shows.
 */
#include "ui/UICompositeSprite.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include <algorithm>

UICompositeSprite::UICompositeSprite() {
    hidden = true;
}

void UICompositeSprite::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    const UIManager* m = manager();
    const float t = m ? m->barThickness : 0.1f;
    // barHeight divides the widget: with h 80, b 4 and t 0.1 the bar starts at y 60 and is 8 high.
    const float b = m ? m->barHeight : 0.0f;
    // Without a bar height from the UI data the bar sits on the icon's
    // bottom edge (the widget's height) instead of dividing by zero.
    const float y = b != 0.0f ? h * (1.0f - 1.0f / b) : h - h * t;
    iconPicture = new UISprite();
    iconPicture->Initialize(0.0f, 0.0f, w, h);
    iconPicture->hidden = true;
    addChild(iconPicture);
    const float* back = m ? m->durabilityBackgroundColor : fillColor;
    barBackground = new UIAlphaBox();
    barBackground->Initialize(0.0f, y, w, h * t);
    barBackground->hidden = true;
    std::copy(back, back + 3, barBackground->color);
    barBackground->opacityFactor = 1.0f;
    addChild(barBackground);
    barFill = new UIAlphaBox();
    barFill->Initialize(0.0f, y, 0.0f, 0.0f);
    std::copy(back, back + 3, barFill->color);
    barFill->opacityFactor = 1.0f;
    addChild(barFill);
    if (m) {
        std::copy(m->fullDurabilityColor, m->fullDurabilityColor + 3, fullColor);
        std::copy(m->lowDurabilityColor, m->lowDurabilityColor + 3, lowColor);
    }
}

void UICompositeSprite::onClear() {
    iconPicture = nullptr;
    barBackground = barFill = nullptr;
}

bool UICompositeSprite::setTexture(const std::string& path) {
    if (!iconPicture)
        return false;
    if (path.empty()) {
        iconPicture->clearTexture();
        return false;
    }
    return iconPicture->setTexture(path);
}

// x is a fraction from 0 to 1 and is not clamped here. Before the children exist the call returns
// without storing x, so the same value can still take effect later.
void UICompositeSprite::setBarValue(float x) {
    if (x == barValue || !barFill || !barBackground)
        return;
    barValue = x;
    // The two end colours count to 255 and the fill to 1: halfway between 255 and 0 the result is
    // 0.5.
    for (int i = 0; i < 3; ++i)
        fillColor[i] = (lowColor[i] + (fullColor[i] - lowColor[i]) * x) / 255.0f;
    std::copy(fillColor, fillColor + 3, barFill->color);
    barFill->opacityFactor = 1.0f;
    barFill->setSize(x * barBackground->controller.size[0], barBackground->controller.size[1]);
}

void UICompositeSprite::setHidden(bool h) {
    UIObject::setHidden(h);
    if (iconPicture)
        iconPicture->setHidden(h);
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    // Game mode 0, or no config, keeps the bar hidden. setBarValue leaves visibility alone, so a
    // bar whose value leaves zero appears at the next call here.
    const bool creative = !config || config->gameMode == 0;
    const bool barHidden = h || barValue == 0.0f || creative;
    if (barBackground)
        barBackground->setHidden(barHidden);
    if (barFill)
        barFill->setHidden(barHidden);
}
