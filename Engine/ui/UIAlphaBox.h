/*
 * Declares a single-colour box that covers its own rectangle or the window's size.
 */
#pragma once
#include "ui/UIObject.h"

// A flat translucent rectangle.
class UIAlphaBox : public UIObject {
public:
    void draw() override;

    bool fillWindow = false;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float opacityFactor = 0.5f;
};
