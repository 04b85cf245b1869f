#pragma once
#include "Platform/Window/Messages.h"
#include <cstdint>

// A key's press (RI_KEY_MAKE) or release (RI_KEY_BREAK) handed to a game
// state as the window hands raw input over.
template <typename State>
void sendRawKey(State& state, int vkey, uint16_t flags) {
    RawInputRecord raw;
    raw.type = RIM_TYPEKEYBOARD;
    raw.vkey = uint16_t(vkey);
    raw.keyFlags = flags;
    state.handleMessage(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(&raw));
}
