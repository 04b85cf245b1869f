#pragma once
#include "Platform/Window/Messages.h"
#include <vector>

union SDL_Event;

// Turns SDL events into the window messages the engine handles: keys into
// WM_INPUT (raw keyboard record) followed by WM_KEYDOWN/WM_KEYUP, mouse
// motion into relative raw records, buttons and wheel into raw records with
// button flags, window events into size, focus and close messages.
class EventTranslator {
public:
    void translate(const SDL_Event& event, HWND window, std::vector<MSG>& out);
    // The next motion event that lands on this client point is the echo of a
    // cursor warp, not a movement of the mouse.
    void expectWarp(int clientX, int clientY);
    void setClientSize(int width, int height);

private:
    void push(std::vector<MSG>& out, HWND window, UINT message, WPARAM w, LPARAM l);
    void pushRaw(std::vector<MSG>& out, HWND window, const RawInputRecord& raw);
    bool warpPending = false;
    int warpX = 0;
    int warpY = 0;
    // Where the pointer last was, from its motion events and warps: a
    // movement is measured from there, not by SDL's own relative motion,
    // which a warp made between a movement and its event turns to nothing.
    bool knowsPointer = false;
    int pointerX = 0;
    int pointerY = 0;
    int width = 0;
    int height = 0;
};
