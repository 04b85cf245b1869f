/*
 * Lets the player tune the renderer's glow settings with sliders while the game runs. build makes
 * the hidden list, attach names the renderer to tune, and either one refreshes the sliders, so
 * they can come in any order. Moving a slider writes straight into the renderer, and the save
 * button asks it to store its effects.
 */
#include "app/states/PostProcessingPanel.h"
#include "core/InputSystem.h"
#include "render/Renderer.h"
#include "ui/UIButton.h"
#include "ui/UIItemListBox.h"
#include "ui/UIManager.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"

// Each scale turns a slider position into a setting: 0.75 on a row of scale 2 means 1.5. The order
// must match the cases in setting.
const PostProcessingPanel::Row PostProcessingPanel::kRowTable[kRows] = {
    {L"Emissive Intensity", 2.0f}, {L"Bloom Threshold", 1.0f},  {L"Blur Radius", 1.0f},
    {L"Bloom Strength", 2.0f},     {L"Bloom Saturation", 1.0f},
};

void PostProcessingPanel::build(UIManager& ui) {
    list = new UIItemListBox();
    list->Initialize(20.0f, 50.0f, 500.0f, 552.0f);
    ui.addUIObject(list);
    for (int i = 0; i < kRows; ++i) {
        auto* bar = new UISliderBar();
        bar->Initialize(462.0f, 240.0f, 200.0f, 13.0f);
        bar->slider->setInputEnabled(true);
        // The row is captured by value, but the panel by pointer, so it must stay at its address
        // while the widgets live.
        bar->slider->valueCallback = [this, i](float value) { onSliderMoved(i, value); };
        sliders[i] = bar;
        list->addItem(kRowTable[i].label, bar);
    }
    saveButton = new UIButton();
    saveButton->Initialize(330.0f, 650.0f, 150.0f, 30.0f);
    saveButton->setTexture("ui/MainMenu/button2_up.png");
    const float offset[2] = {0.0f, -3.0f};
    saveButton->setText(L"Save", L"Devinne Swash", 15, offset);
    saveButton->bindInput(
        L"LClick", [this](bool pressed) { onSaveClicked(pressed); }, InputSystem::kOncePerPress);
    list->addChild(saveButton);
    list->hide();
    showRendererValues();
}

// Null detaches the panel; the sliders then stay where they are and change nothing.
void PostProcessingPanel::attach(Renderer* tuned) {
    renderer = tuned;
    showRendererValues();
}

// Returns whether the panel is shown after the switch, and false before build.
bool PostProcessingPanel::toggle() {
    if (!list)
        return false;
    list->setHidden(!list->hidden);
    // Hidden widgets see no mouse passes: a slider the mouse was on would
    // keep its click binding in force over the world.
    if (list->hidden)
        list->clearMouseOver();
    return !list->hidden;
}

bool PostProcessingPanel::isShown() const {
    return list && !list->hidden;
}

// Points into the renderer itself, so reads and writes act on the live value.
float* PostProcessingPanel::setting(int row) const {
    if (!renderer)
        return nullptr;
    BloomEffect& bloom = renderer->getBloom();
    switch (row) {
        case 0:
            return &renderer->emissiveIntensity;
        case 1:
            return &bloom.threshold;
        case 2:
            return &bloom.blurRadius;
        case 3:
            return &bloom.strength;
        case 4:
            return &bloom.saturation;
        default:
            return nullptr;
    }
}

void PostProcessingPanel::showRendererValues() {
    for (int i = 0; i < kRows; ++i)
        if (const float* value = setting(i); value && sliders[i])
            sliders[i]->slider->setValue(*value / kRowTable[i].scale);
}

void PostProcessingPanel::onSliderMoved(int row, float value) {
    if (float* target = setting(row))
        *target = value * kRowTable[row].scale;
}

void PostProcessingPanel::onSaveClicked(bool pressed) {
    if (pressed && renderer)
        renderer->saveEffects();
}
