/*
 * Builds one row of an options list: a striped background, a caption and a control aligned to the
 * right. The constructor used decides the control: either the caller hands in a widget, or
 * onInitialize makes a key button from the action name and the key source. Label and control are
 * children of the stripe, so they are positioned relative to it.
 */
#include "ui/UIListBoxInputItem.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/UIKeybindButton.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"

UIListBoxInputItem::UIListBoxInputItem(bool odd, const std::wstring& text, UIObject* widget)
    : widget(widget), odd(odd), text(text) {}

UIListBoxInputItem::UIListBoxInputItem(bool odd, const std::wstring& text, const std::wstring& action,
                                       KeybindSource source)
    : odd(odd), text(text), actionName(action), keys(std::move(source)) {}

// The bindings map keys to actions, so finding an action's key takes a search by value, and the
// first match wins. A default key is written back to the config, replacing any action stored under
// that key. An empty default is returned but not stored.
std::wstring UIListBoxInputItem::getKeybindText(const std::wstring& action) {
    if (keys.config)
        for (const auto& [key, bound] : keys.config->userKeybinds)
            if (bound == action)
                return key;
    const std::wstring key = keys.defaultKey ? keys.defaultKey(action) : std::wstring();
    if (keys.config && !key.empty())
        keys.config->userKeybinds[key] = action;
    return key;
}

void UIListBoxInputItem::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    stripe = new UISprite();
    stripe->Initialize(0.0f, 0.0f, w, h);
    stripe->setTexture(odd ? "UI/MainMenu/backer_stripe_light.png" : "UI/MainMenu/backer_stripe.png");
    addChild(stripe);
    label = new UIStaticText();
    label->Initialize(0.0f, 5.0f, 0.0f, 0.0f);
    label->setFont(L"Devinne Swash", 16);
    const float khaki[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
    std::copy(khaki, khaki + 4, label->color);
    label->setText(text);
    stripe->addChild(label);
    // Placed in design units, whatever the scale, with its right edge a
    // margin inside the row: text boxes, sliders and buttons stay in the list.
    if (widget) {
        // In a row 400 wide, a control 124 wide starts at 400 - 124 - 12 = 264.
        widget->setPosition(w - widget->controller.size[0] - kWidgetMargin, 5.0f);
    } else {
        auto* button = new UIKeybindButton(keys.listener);
        button->Initialize(w - 124.0f - kWidgetMargin, 5.0f, 124.0f, 26.0f);
        button->setText(getKeybindText(actionName));
        const float orange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
        // The colour goes to labelColor and also to a label that already exists.
        std::copy(orange, orange + 4, button->labelColor);
        if (button->label)
            std::copy(orange, orange + 4, button->label->color);
        button->bindInput(
            L"LClick", [button](bool pressed) { button->startCapture(pressed); }, InputSystem::kOncePerPress);
        // The button passes this name to the listener with the captured key, so it has to be set
        // before a capture ends.
        button->actionName = actionName;
        widget = button;
    }
    stripe->addChild(widget);
}
