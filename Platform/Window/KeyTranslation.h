#pragma once

// The one table from SDL scancodes (key positions) to virtual-key codes, for
// the US layout: letters, digits, the punctuation keys, function keys, the
// number pad, and left and right modifiers folded onto Shift, Ctrl and Alt.
namespace KeyTranslation {
// 0 for keys the engine has no code for.
int virtualKeyFromScancode(int scancode);
// Whether a virtual-key code is down in SDL's keyboard (and mouse) state;
// the modifiers 16, 17 and 18 are down when either side is.
bool isVirtualKeyDown(int virtualKey);
}
