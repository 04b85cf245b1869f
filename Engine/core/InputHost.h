#pragma once
#include "Platform/Window/Messages.h"

// What the input system asks of the window it reads: the cursor's position,
// moving it, and the cursor's show counter. The window manager provides it;
// without one (headless) the input system leaves the cursor alone.
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual POINT cursorScreenPosition() = 0;
    virtual POINT screenToClient(POINT p) = 0;
    virtual POINT clientToScreen(POINT p) = 0;
    virtual void setCursorScreenPosition(POINT p) = 0;
    virtual int showCursor(bool show) = 0;
    virtual float hostClientWidth() = 0;
    virtual float hostClientHeight() = 0;

    static InputHost* current;
};
