/*
 * Moves a widget's opacity in a straight line from one value to another by the engine's timer.
 * Process works out the value from the clock rather than adding steps, so the frame rate does not
 * change a fade's length. A start time of -1 stands for no fade.
 */
#include "ui/UIObjectController.h"
#include "core/EngineGlobals.h"
#include "core/Timer.h"
#include <algorithm>

float UIObjectController::clockSeconds() {
    Timer* timer = EngineGlobals::getInstance()->timer;
    return timer ? static_cast<float>(timer->getTime()) : 0.0f;
}

void UIObjectController::startFade(float from, float to, float duration, float delay) {
    opacity = from;
    fadeFrom = from;
    fadeTo = to;
    fadeStartTime = clockSeconds() + delay;
    fadeEndTime = fadeStartTime + duration;
}

void UIObjectController::stopFade() {
    fadeStartTime = -1.0f;
    fadeEndTime = -1.0f;
    fadeFrom = 0.0f;
    fadeCallback = nullptr;
}

void UIObjectController::setFadeCallback(std::function<void()> callback) {
    fadeCallback = std::move(callback);
}

void UIObjectController::Process() {
    const float now = clockSeconds();
    if (fadeStartTime == -1.0f || now < fadeStartTime)
        return;
    const float t = std::min(now, fadeEndTime);
    const float span = fadeEndTime - fadeStartTime;
    // From 0 to 1 between seconds 10 and 12, second 11 gives 0.5. A fade without length jumps to
    // its target, which avoids a division by zero.
    opacity = span > 0.0f ? fadeFrom + (fadeTo - fadeFrom) * (t - fadeStartTime) / span : fadeTo;
    // Reaching the end does not clear the times, so the callback runs again on each later call
    // until the fade is stopped or restarted.
    if (t >= fadeEndTime && fadeCallback) {
        // The callback may stop this fade or start the next one.
        auto callback = fadeCallback;
        callback();
    }
}
