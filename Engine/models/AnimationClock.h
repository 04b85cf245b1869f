#pragma once

// The engine clock every blend node runs on: the Timer's seconds since start
// as a float, and its last frame delta times its time scale (0 without a timer).
namespace AnimationClock {
float now();
float frameTime();
}  // namespace AnimationClock
