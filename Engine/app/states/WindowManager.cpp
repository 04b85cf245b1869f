/*
 * Holds the client size and the projection built from it, and forwards cursor calls to the
 * platform window. The constructor takes size and field of view from the configuration, so the
 * projection exists before any window does; createWindow then opens the window and recomputes both
 * if it got another size. The native handle is published in the globals while the window lives.
 */
#include "app/states/WindowManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "Platform/Window/PlatformWindow.h"
#include <cmath>

WindowManager::WindowManager() {
    GameConfig* config = globals->gameConfig;
    clientWidth = static_cast<float>(config ? config->windowWidth : 1600);
    clientHeight = static_cast<float>(config ? config->windowHeight : 900);
    aspectRatio = clientHeight != 0.0f ? clientWidth / clientHeight : 1.0f;
    nearPlane = 0.1f;
    // Must come last: setFov reads the client size and the near plane.
    setFov(config ? config->fov : 60.0f);
}

WindowManager::~WindowManager() {
    platformWindow.reset();
    if (globals->windowHandle)
        globals->windowHandle = nullptr;
}

void WindowManager::setFov(float degrees) {
    fov = degrees;
    GameConfig* config = globals->gameConfig;
    const int viewDistance = config ? config->viewDistance : 5;
    // Grows with the configured view distance: 5 gives 6 * 34 * 1.732, about 353.3.
    farPlane = static_cast<float>((static_cast<double>(viewDistance) + 1.0) * 34.0 * 1.7320508075688772);
    const float theta = degrees * 0.017453292f;
    // Cotangent of half the vertical angle: 60 degrees gives 1.732. The width term scales it by
    // height / width, so 1600 x 900 gives about 0.974.
    const float h = std::cos(theta / 2.0f) / std::sin(theta / 2.0f);
    const float w = clientWidth != 0.0f ? h * clientHeight / clientWidth : 0.0f;
    for (float& v : projection)
        v = 0.0f;
    // Column-major: element (column c, row r) is projection[c * 4 + r].
    projection[0 * 4 + 0] = w;
    projection[1 * 4 + 1] = h;
    // These terms map the near plane to depth -1 and the far plane to 1, with the view along -z.
    projection[2 * 4 + 2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection[2 * 4 + 3] = -1.0f;
    projection[3 * 4 + 2] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
}

bool WindowManager::createWindow() {
    GameConfig* config = globals->gameConfig;
    platformWindow = std::make_unique<PlatformWindow>();
    PlatformWindow::Options options;
    options.title = kWindowTitle;
    options.clientWidth = static_cast<int>(clientWidth);
    options.clientHeight = static_cast<int>(clientHeight);
    options.fullscreen = config && config->fullscreen;
    if (!platformWindow->create(options)) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePrioritySevere,
                                                          "Failed to create the window: %s\n",
                                                          platformWindow->lastError().c_str());
        // Dropping the failed window puts the cursor methods back on their windowless results.
        platformWindow.reset();
        return false;
    }
    // The window may have been fitted to the display: the size it got is
    // the one the device and the projection use.
    if (!options.fullscreen && platformWindow->clientWidth() > 0 && platformWindow->clientHeight() > 0) {
        clientWidth = static_cast<float>(platformWindow->clientWidth());
        clientHeight = static_cast<float>(platformWindow->clientHeight());
        aspectRatio = clientWidth / clientHeight;
        // The angle is unchanged, but the projection's width term depends on the new client size.
        setFov(fov);
    }
    globals->windowHandle = platformWindow->handle();
    platformWindow->show();
    return true;
}

// Before createWindow succeeds there is no window: positions read as zero, conversions return
// their input and showCursor gives 0.
POINT WindowManager::cursorScreenPosition() {
    return platformWindow ? platformWindow->cursorScreenPosition() : POINT{};
}
POINT WindowManager::screenToClient(POINT p) {
    return platformWindow ? platformWindow->screenToClient(p) : p;
}
POINT WindowManager::clientToScreen(POINT p) {
    return platformWindow ? platformWindow->clientToScreen(p) : p;
}
void WindowManager::setCursorScreenPosition(POINT p) {
    if (platformWindow)
        platformWindow->setCursorScreenPosition(p);
}
int WindowManager::showCursor(bool show) {
    return platformWindow ? platformWindow->showCursor(show) : 0;
}
