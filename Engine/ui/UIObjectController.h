#pragma once
#include "core/System.h"
#include <functional>

// A widget's placement and opacity, with the opacity's fade.
class UIObjectController : public System {
public:
    float position[2] = {0.0f, 0.0f};
    float size[2] = {0.0f, 0.0f};
    float opacity = 1.0f;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    float fadeStartTime = -1.0f;
    float fadeEndTime = -1.0f;
    std::function<void()> fadeCallback;

    void startFade(float from, float to, float duration, float delay);
    void stopFade();
    void setFadeCallback(std::function<void()> callback);
    void Process();
    bool fading() const { return fadeStartTime != -1.0f; }

    // The Timer's seconds since start, as float (0 without a timer).
    static float clockSeconds();
};
