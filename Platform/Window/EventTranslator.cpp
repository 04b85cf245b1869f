/*
 * Turns one SDL event at a time into zero or more messages appended to the caller's list. For
 * keys, buttons, wheel and mouse movement a raw WM_INPUT record goes in before the classic
 * message, so a handler sees the raw one first. The state kept between calls is the last pointer
 * position, a pending cursor warp and the client size. expectWarp has to be called before the
 * warp's motion event is translated, or the jump is reported as mouse movement.
 */
#include "Platform/Window/EventTranslator.h"
#include "Platform/Window/KeyTranslation.h"
#include <SDL.h>
#include <string>

namespace {
// Code points of a UTF-8 text; malformed bytes are dropped.
std::vector<uint32_t> decodeUtf8(const char* text) {
    std::vector<uint32_t> result;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        // The lead byte's top bits give the number of bytes that follow; -1 marks a stray
        // continuation byte or an invalid lead, which is skipped alone.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        // Strips the length bits from the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F,
        // so c goes 0x2, 0x82, 0x20AC.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            // p stays on the offending byte, which is then read as a new lead. A text cut off
            // inside a sequence stops here on its terminating zero, so nothing is read past the
            // end.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (ok)
            result.push_back(c);
    }
    return result;
}
}

// Only the latest warp is remembered, and it stays pending until a motion event hits the exact
// point.
void EventTranslator::expectWarp(int clientX, int clientY) {
    warpPending = true;
    warpX = clientX;
    warpY = clientY;
}

void EventTranslator::setClientSize(int w, int h) {
    width = w;
    height = h;
}

void EventTranslator::push(std::vector<MSG>& out, HWND window, UINT message, WPARAM w, LPARAM l) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = w;
    msg.lParam = l;
    out.push_back(msg);
}

void EventTranslator::pushRaw(std::vector<MSG>& out, HWND window, const RawInputRecord& raw) {
    MSG msg;
    msg.hwnd = window;
    msg.message = WM_INPUT;
    msg.raw = raw;
    out.push_back(msg);
}

void EventTranslator::translate(const SDL_Event& e, HWND window, std::vector<MSG>& out) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Keys without an entry in the table give 0 and produce no message at all.
            const int vk = KeyTranslation::virtualKeyFromScancode(e.key.keysym.scancode);
            if (vk == 0)
                return;
            const bool down = e.type == SDL_KEYDOWN;
            RawInputRecord raw;
            raw.type = RIM_TYPEKEYBOARD;
            raw.vkey = static_cast<uint16_t>(vk);
            raw.keyFlags = down ? RI_KEY_MAKE : RI_KEY_BREAK;
            pushRaw(out, window, raw);
            // lparam: repeat count 1, bit 30 = the key was already down.
            LPARAM l = 1;
            if (down && e.key.repeat)
                l |= LPARAM(1) << 30;
            push(out, window, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), l);
            return;
        }
        case SDL_TEXTINPUT:
            // One message per code point, so one above 0xFFFF is not split into a surrogate pair.
            for (uint32_t c : decodeUtf8(e.text.text))
                push(out, window, WM_CHAR, c, 1);
            return;
        case SDL_MOUSEMOTION: {
            const bool echo = warpPending && e.motion.x == warpX && e.motion.y == warpY;
            if (echo)
                warpPending = false;
            // A warp read the pointer's place before its movement's event
            // came: SDL then gives that movement no relative motion and the
            // warp's echo the way back.
            const int dx = knowsPointer ? e.motion.x - pointerX : e.motion.xrel;
            const int dy = knowsPointer ? e.motion.y - pointerY : e.motion.yrel;
            // Updated for an echo too, so that the next movement is measured from the warp's
            // target. With the pointer at 100, a late event at 110 gives dx 10, the echo at 50
            // gives no raw record, and a move to 53 then gives 3.
            knowsPointer = true;
            pointerX = e.motion.x;
            pointerY = e.motion.y;
            if (!echo && (dx != 0 || dy != 0)) {
                RawInputRecord raw;
                raw.type = RIM_TYPEMOUSE;
                raw.mouseFlags = MOUSE_MOVE_RELATIVE;
                raw.lastX = dx;
                raw.lastY = dy;
                pushRaw(out, window, raw);
            }
            // Sent for an echo too, since the pointer's position did change.
            push(out, window, WM_MOUSEMOVE, 0, makeSizeLParam(e.motion.x, e.motion.y));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            uint16_t flag = 0;
            UINT message = 0;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT:
                    flag = down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
                    message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                    break;
                case SDL_BUTTON_RIGHT:
                    flag = down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
                    message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                    break;
                case SDL_BUTTON_MIDDLE:
                    flag = down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
                    message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                    break;
                default:
                    return;
            }
            RawInputRecord raw;
            raw.type = RIM_TYPEMOUSE;
            raw.buttonFlags = flag;
            pushRaw(out, window, raw);
            push(out, window, message, 0, makeSizeLParam(e.button.x, e.button.y));
            return;
        }
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                y = -y;
            if (y == 0)
                return;
            RawInputRecord raw;
            raw.type = RIM_TYPEMOUSE;
            raw.buttonFlags = RI_MOUSE_WHEEL;
            // Only the direction counts: an event with y = 3 gives one WHEEL_DELTA step, not
            // three.
            raw.wheelDelta = static_cast<int16_t>(y > 0 ? WHEEL_DELTA : -WHEEL_DELTA);
            pushRaw(out, window, raw);
            // The delta sits in the high word. Going through uint16_t keeps a negative one from
            // spreading its sign: -120 becomes 0xFF88, then 0xFF880000.
            push(out, window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(raw.wheelDelta)) << 16, 0);
            return;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    width = e.window.data1;
                    height = e.window.data2;
                    push(out, window, WM_SIZE, SIZE_RESTORED, makeSizeLParam(width, height));
                    return;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // The stored width and height are left as they are, since a later restore
                    // reports them again.
                    push(out, window, WM_SIZE, SIZE_MINIMIZED, 0);
                    return;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // The size is not taken from these events, so the last known one is used;
                    // before one is known, nothing is sent.
                    if (width > 0 && height > 0)
                        push(out, window, WM_SIZE,
                             e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                             makeSizeLParam(width, height));
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    push(out, window, WM_SETFOCUS, 0, 0);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    push(out, window, WM_KILLFOCUS, 0, 0);
                    return;
                case SDL_WINDOWEVENT_CLOSE:
                    push(out, window, WM_CLOSE, 0, 0);
                    return;
                default:
                    return;
            }
        case SDL_QUIT:
            // The session or a signal asks the program to end: a close request.
            push(out, window, WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}
