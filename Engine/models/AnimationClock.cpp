/*
 * The timer is looked up on each call, so a timer set or replaced later takes effect at once.
 */
#include "models/AnimationClock.h"
#include "core/EngineGlobals.h"
#include "core/Timer.h"

namespace AnimationClock {
float now() {
    Timer* timer = EngineGlobals::getInstance()->timer;
    return timer ? float(timer->getTime()) : 0.0f;
}
float frameTime() {
    Timer* timer = EngineGlobals::getInstance()->timer;
    return timer ? float(timer->getDelta() * timer->timeScale) : 0.0f;
}
}  // namespace AnimationClock
