/*
 * Defines the message numbers, key codes and plain structures that travel from event translation
 * through the queue to the window procedure. A MSG carries two integers, wParam and lParam, whose
 * meaning depends on the message number. Client sizes can be packed into one lParam and read back
 * in halves, while raw input rides inside the MSG itself and is reached through a pointer.
 */
#pragma once
#include <cstdint>

// The window messages and structures the engine handles, with the numbers and
// layouts of the desktop API the engine was shaped on. The SDL layer
// translates its events into these, so engine code keeps one vocabulary.
using HWND = void*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_SIZING = 0x0214;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Compare after masking wParam with 0xFFF0, because the desktop API reserves its low four bits:
// 0xF063 & 0xFFF0 is 0xF060 and still means SC_CLOSE.
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Virtual-key codes that the engine names.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
// The other digits follow in order, so number pad 7 is 0x60 + 7 = 0x67.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
// The function keys are consecutive: F12 is 0x70 + 11 = 0x7B.
constexpr int VK_F1 = 0x70;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;     // ;:
constexpr int VK_OEM_PLUS = 0xBB;  // =+
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;    // /?
constexpr int VK_OEM_3 = 0xC0;    // `~
constexpr int VK_OEM_4 = 0xDB;    // [{
constexpr int VK_OEM_5 = 0xDC;    // backslash |
constexpr int VK_OEM_6 = 0xDD;    // ]}
constexpr int VK_OEM_7 = 0xDE;    // '"
constexpr int VK_OEM_102 = 0xE2;  // the extra key of ISO keyboards

// Raw input: one record per WM_INPUT; the message's lparam points to it for
// the duration of the dispatch.
constexpr uint32_t RIM_TYPEMOUSE = 0;
constexpr uint32_t RIM_TYPEKEYBOARD = 1;
constexpr uint16_t MOUSE_MOVE_RELATIVE = 0;
constexpr uint16_t MOUSE_MOVE_ABSOLUTE = 1;
// One bit per change, so a single record can report several: 0x0001 | 0x0008 = 0x0009 is left down
// together with right up.
constexpr uint16_t RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr uint16_t RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr uint16_t RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
constexpr uint16_t RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
constexpr uint16_t RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
constexpr uint16_t RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
constexpr uint16_t RI_MOUSE_WHEEL = 0x0400;
constexpr uint16_t RI_KEY_MAKE = 0;
constexpr uint16_t RI_KEY_BREAK = 1;
constexpr int WHEEL_DELTA = 120;

// The type says which group of fields to read; both groups are present in every record, as this is
// not a union.
struct RawInputRecord {
    uint32_t type = RIM_TYPEMOUSE;
    // Mouse.
    uint16_t mouseFlags = MOUSE_MOVE_RELATIVE;
    uint16_t buttonFlags = 0;
    int16_t wheelDelta = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;
    // Keyboard.
    uint16_t vkey = 0;
    uint16_t keyFlags = RI_KEY_MAKE;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

// Copying a MSG copies raw to a new address, so an lParam that pointed into the old one would be
// stale. PlatformWindow::dispatchMessage therefore sets the pointer just before it calls the
// procedure.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    RawInputRecord raw;  // WM_INPUT: lParam points here while dispatched
};

// Width takes the low 16 bits and height the high 16: 1600 by 900 gives 0x03840640. Each side is
// cut to 16 bits, so 65536 would read back as 0.
constexpr LPARAM makeSizeLParam(int width, int height) {
    return static_cast<LPARAM>((static_cast<uint32_t>(width) & 0xFFFF) |
                               ((static_cast<uint32_t>(height) & 0xFFFF) << 16));
}
// The result is unsigned, 0 to 65535: a coordinate of -1 packed into 16 bits comes back as 65535
// unless the caller casts it to int16_t. The same holds for hiWord.
constexpr int loWord(LPARAM v) {
    return static_cast<int>(static_cast<uint32_t>(v) & 0xFFFF);
}
constexpr int hiWord(LPARAM v) {
    return static_cast<int>((static_cast<uint32_t>(v) >> 16) & 0xFFFF);
}
