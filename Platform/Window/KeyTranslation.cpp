/*
 * Maps SDL scancodes to Windows-style virtual key codes and answers whether a virtual key is held.
 * Both functions read one table, built on first use and constant afterwards, in which 0 means no
 * mapping. Scancodes name physical positions, so letters and signs follow the US layout whatever
 * layout the user has set.
 */
#include "Platform/Window/KeyTranslation.h"
#include "Platform/Window/Messages.h"
#include <SDL.h>
#include <array>

namespace {
std::array<int, SDL_NUM_SCANCODES> buildTable() {
    std::array<int, SDL_NUM_SCANCODES> t{};
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = 'A' + i;
    // SDL puts 0 after 9 in both digit blocks, while the virtual codes start at 0, so zero is set
    // apart from the loop.
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_1 + i] = '1' + i;
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i)
        t[SDL_SCANCODE_F1 + i] = VK_F1 + i;
    // F13 to F24 are a separate run of scancodes, but their virtual codes go on from F12: F13 is
    // VK_F1 + 12.
    for (int i = 0; i < 12; ++i)
        t[SDL_SCANCODE_F13 + i] = VK_F1 + 12 + i;
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_KP_1 + i] = VK_NUMPAD0 + 1 + i;
    t[SDL_SCANCODE_KP_0] = VK_NUMPAD0;

    t[SDL_SCANCODE_RETURN] = VK_RETURN;
    t[SDL_SCANCODE_ESCAPE] = VK_ESCAPE;
    t[SDL_SCANCODE_BACKSPACE] = VK_BACK;
    t[SDL_SCANCODE_TAB] = VK_TAB;
    t[SDL_SCANCODE_SPACE] = VK_SPACE;
    t[SDL_SCANCODE_CAPSLOCK] = VK_CAPITAL;

    t[SDL_SCANCODE_MINUS] = VK_OEM_MINUS;
    t[SDL_SCANCODE_EQUALS] = VK_OEM_PLUS;
    t[SDL_SCANCODE_LEFTBRACKET] = VK_OEM_4;
    t[SDL_SCANCODE_RIGHTBRACKET] = VK_OEM_6;
    t[SDL_SCANCODE_BACKSLASH] = VK_OEM_5;
    t[SDL_SCANCODE_NONUSHASH] = VK_OEM_5;
    t[SDL_SCANCODE_SEMICOLON] = VK_OEM_1;
    t[SDL_SCANCODE_APOSTROPHE] = VK_OEM_7;
    t[SDL_SCANCODE_GRAVE] = VK_OEM_3;
    t[SDL_SCANCODE_COMMA] = VK_OEM_COMMA;
    t[SDL_SCANCODE_PERIOD] = VK_OEM_PERIOD;
    t[SDL_SCANCODE_SLASH] = VK_OEM_2;
    t[SDL_SCANCODE_NONUSBACKSLASH] = VK_OEM_102;

    t[SDL_SCANCODE_PRINTSCREEN] = VK_SNAPSHOT;
    t[SDL_SCANCODE_SCROLLLOCK] = VK_SCROLL;
    t[SDL_SCANCODE_PAUSE] = VK_PAUSE;
    t[SDL_SCANCODE_INSERT] = VK_INSERT;
    t[SDL_SCANCODE_HOME] = VK_HOME;
    t[SDL_SCANCODE_PAGEUP] = VK_PRIOR;
    t[SDL_SCANCODE_DELETE] = VK_DELETE;
    t[SDL_SCANCODE_END] = VK_END;
    t[SDL_SCANCODE_PAGEDOWN] = VK_NEXT;
    t[SDL_SCANCODE_RIGHT] = VK_RIGHT;
    t[SDL_SCANCODE_LEFT] = VK_LEFT;
    t[SDL_SCANCODE_DOWN] = VK_DOWN;
    t[SDL_SCANCODE_UP] = VK_UP;

    t[SDL_SCANCODE_NUMLOCKCLEAR] = VK_NUMLOCK;
    t[SDL_SCANCODE_KP_DIVIDE] = VK_DIVIDE;
    t[SDL_SCANCODE_KP_MULTIPLY] = VK_MULTIPLY;
    t[SDL_SCANCODE_KP_MINUS] = VK_SUBTRACT;
    t[SDL_SCANCODE_KP_PLUS] = VK_ADD;
    // Shares its code with the main Return key, so the two cannot be told apart by virtual key.
    t[SDL_SCANCODE_KP_ENTER] = VK_RETURN;
    t[SDL_SCANCODE_KP_PERIOD] = VK_DECIMAL;

    t[SDL_SCANCODE_APPLICATION] = VK_APPS;
    t[SDL_SCANCODE_LGUI] = VK_LWIN;
    t[SDL_SCANCODE_RGUI] = VK_RWIN;
    // Left and right share one code, so either key counts as Shift; the same goes for Control and
    // Alt.
    t[SDL_SCANCODE_LSHIFT] = VK_SHIFT;
    t[SDL_SCANCODE_RSHIFT] = VK_SHIFT;
    t[SDL_SCANCODE_LCTRL] = VK_CONTROL;
    t[SDL_SCANCODE_RCTRL] = VK_CONTROL;
    t[SDL_SCANCODE_LALT] = VK_MENU;
    t[SDL_SCANCODE_RALT] = VK_MENU;
    return t;
}

const std::array<int, SDL_NUM_SCANCODES>& table() {
    static const auto t = buildTable();
    return t;
}
}

namespace KeyTranslation {
int virtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return table()[scancode];
}

bool isVirtualKeyDown(int virtualKey) {
    if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON) {
        // The state as of SDL's last event pump, not a fresh read of the hardware; the same holds
        // for the keyboard array below.
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        const int button = virtualKey == VK_LBUTTON   ? SDL_BUTTON_LEFT
                           : virtualKey == VK_RBUTTON ? SDL_BUTTON_RIGHT
                                                      : SDL_BUTTON_MIDDLE;
        return (buttons & SDL_BUTTON(button)) != 0;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state)
        return false;
    const auto& t = table();
    // Searches the table in reverse, since several scancodes can share one virtual key; one of
    // them held is enough.
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc)
        if (state[sc] && t[sc] == virtualKey)
            return true;
    return false;
}
}
