/*
 * Assembles a horizontal UISlider on a bar picture, with a number in the middle and a name label.
 * Process() polls the slider and rewrites the number when the value changes, so the slider's
 * valueCallback stays free for the user of the bar.
 */
#include "ui/UISliderBar.h"
#include "core/WideFormat.h"
#include "ui/UISlider.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <cmath>

void UISliderBar::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    bar = new UISprite();
    bar->Initialize(0.0f, 0.0f, w, h);
    bar->setTexture("ui/textures/slider_bar.tga");
    addChild(bar);

    slider = new UISlider();
    slider->Initialize(0.0f, -8.0f, 12.0f, 30.0f);
    slider->startPoint[0] = 0.0f;
    slider->startPoint[1] = -8.0f;
    // The travel stops 15 units before the edge: on a 200 unit bar the 12 unit knob ends at 185
    // and reaches 197.
    slider->endPoint[0] = w - 15.0f;
    slider->endPoint[1] = -8.0f;
    slider->vertical = false;
    // The knob is created in UISlider::onInitialize(), so the slider must be initialised before
    // this line.
    slider->knob->setTexture("ui/MainMenu/scrollBar_nub.png");
    bar->addChild(slider);

    valueLabel = new UIStaticText();
    valueLabel->Initialize(w / 2.0f, h / 2.0f, 0.0f, 0.0f);
    valueLabel->setFont(L"Devinne Swash", 10);
    const float orange[4] = {1.0f, 140.0f / 255.0f, 0.0f, 1.0f};
    std::copy(orange, orange + 4, valueLabel->color);
    valueLabel->centeredText = true;
    bar->addChild(valueLabel);

    nameLabel = new UIStaticText();
    nameLabel->Initialize(0.0f, 8.0f, 0.0f, 0.0f);
    nameLabel->setFont(L"Devinne Swash", 16);
    addChild(nameLabel);
}

int UISliderBar::Process() {
    if (!slider)
        return 0;
    const float v = slider->getValue();
    // shownValue starts at -1, which setValue() cannot produce, so the first pass fills the label.
    // A NaN rewrites it on each pass.
    if (std::isnan(v) || std::isnan(shownValue) || v != shownValue) {
        valueLabel->setText(formatWide(32, L"%.1f", static_cast<double>(v)));
        shownValue = v;
    }
    return 0;
}
