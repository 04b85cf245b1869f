#pragma once
#include <array>

// The actions the playing state binds, in the order it binds them, with
// the least time between two calls while the key is held (0 every frame,
// InputSystem::kOncePerPress once a press). "Toggle Wireframe" appears
// twice; the first binding stands.
struct PlayingAction {
    const wchar_t* name;
    float interval;
};

constexpr int kPlayingActionCount = 90;
const std::array<PlayingAction, kPlayingActionCount>& playingActions();
