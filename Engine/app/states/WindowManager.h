#pragma once
#include "core/InputHost.h"
#include "core/System.h"
#include <memory>

class PlatformWindow;

// The main window's record: projection parameters and the client size, and
// the window itself (created by createWindow).
class WindowManager : public System, public InputHost {
public:
    WindowManager();
    ~WindowManager() override;

    // Creates and shows the window titled "Vorrick - Halvane", centred;
    // false when no window can be opened.
    bool createWindow();
    void setFov(float degrees);
    PlatformWindow* window() const { return platformWindow.get(); }

    POINT cursorScreenPosition() override;
    POINT screenToClient(POINT p) override;
    POINT clientToScreen(POINT p) override;
    void setCursorScreenPosition(POINT p) override;
    int showCursor(bool show) override;
    float hostClientWidth() override { return clientWidth; }
    float hostClientHeight() override { return clientHeight; }

    float nearPlane = 0.1f;
    float farPlane = 0.0f;
    float fov = 60.0f;
    float aspectRatio = 1.0f;
    float clientWidth = 0.0f;
    float clientHeight = 0.0f;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr const char* kWindowTitle = "Vorrick - Halvane";

private:
    std::unique_ptr<PlatformWindow> platformWindow;
};
