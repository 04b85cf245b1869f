/*
 * Moves a knob along the line between two points while the left button is held. The press takes
 * the focus, and Process() then polls the button and the mouse until release, so the drag goes on
 * when the pointer leaves the knob. The value is not stored: setValue() places the widget and
 * getValue() works it out from that position.
 */
#include "ui/UISlider.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include <algorithm>

void UISlider::onInitialize() {
    focusable = true;
    knob = new UISprite();
    knob->Initialize(0.0f, 0.0f, controller.size[0], controller.size[1]);
    addChild(knob);
    bindInput(
        L"LClick", [this](bool pressed) { setFocus(pressed); }, InputSystem::kOncePerPress);
}

void UISlider::onMouseEnter() {
    // During a drag the pointer may cross the knob's edge many times. Enter and leave are ignored
    // then, so the input state set up on entry holds until the drag ends.
    if (focusedUIObject == this)
        return;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelInputSystem, ePriorityInfo,
                                                     L"Slider Override Maps...\n");
    UIObjectWithInput::onMouseEnter();
}

void UISlider::onMouseLeave() {
    if (focusedUIObject == this)
        return;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelInputSystem, ePriorityInfo,
                                                     L"Slider Revert Maps...\n");
    UIObjectWithInput::onMouseLeave();
}

void UISlider::setValue(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    // Both coordinates are interpolated, so both points need the right cross-axis position even
    // though getValue() reads one axis.
    setPosition(startPoint[0] + (endPoint[0] - startPoint[0]) * v, startPoint[1] + (endPoint[1] - startPoint[1]) * v);
}

// Not clamped: a knob placed outside its two points by setPosition() reads below 0 or above 1.
// From 0 to 200, position 50 reads 0.25.
float UISlider::getValue() const {
    const int axis = vertical ? 1 : 0;
    const float span = endPoint[axis] - startPoint[axis];
    // A slider whose two points coincide has nowhere to move: it reads 0.
    return span != 0.0f ? (controller.position[axis] - startPoint[axis]) / span : 0.0f;
}

int UISlider::Process() {
    controller.Process();
    if (focusedUIObject != this)
        return 0;
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    // Without an input system the button counts as up, which ends the drag.
    const int left = input ? input->keyStates->state[1] : InputSystem::eKeyUp;
    if (left == InputSystem::eKeyWentUp || left == InputSystem::eKeyUp) {
        // The focus must go first, because onMouseLeave() returns early while this slider holds
        // it.
        clearUIFocus();
        onMouseLeave();
        if (reportMode == 0 && valueCallback)
            valueCallback(getValue());
        return 0;
    }
    if (reportMode == 1 && valueCallback)
        valueCallback(getValue());
    const UIManager* m = manager();
    if (!m)
        return 0;
    const float s = m->uiScale;
    float px[2];
    getPixelSize(px);
    float parentAt[2] = {0.0f, 0.0f};
    if (parent)
        parent->getAbsolutePosition(parentAt);
    const int axis = vertical ? 1 : 0;
    // The points are in unscaled units and the mouse is in pixels, so the ends are scaled before
    // comparing.
    const float lo = s * startPoint[axis], hi = s * endPoint[axis];
    // Half the knob is taken off so that its centre follows the mouse. With ends at 0 and 200
    // pixels, mouse 130, parent 20 and a 20 pixel knob, v is 100 and the value 0.5. The min and
    // max allow an end point that lies before the start.
    const float v =
        std::clamp(m->mousePosition[axis] - parentAt[axis] - px[axis] / 2.0f, std::min(lo, hi), std::max(lo, hi));
    // Coinciding ends would divide by zero, so the knob then stays put.
    if (hi != lo)
        setValue((v - lo) / (hi - lo));
    return 0;
}
