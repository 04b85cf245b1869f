/*
 * Runs an SDL window behind a message queue. Peeking at an empty queue polls SDL, the translator
 * turns events into messages, and dispatching hands a message to the procedure; sending calls the
 * procedure at once, while posting goes through the queue. A window has to be created before a GL
 * context can be made on it. Teardown goes the other way: context, window, then the video
 * subsystem.
 */
#include "Platform/Window/PlatformWindow.h"
#include "Platform/Window/KeyTranslation.h"
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {
// The first window created takes this place and keeps it until its destroy(); windows created
// meanwhile do not replace it.
PlatformWindow* theMainWindow = nullptr;
}

PlatformWindow::PlatformWindow() : cursor([](bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }) {}

PlatformWindow::~PlatformWindow() {
    destroy();
}

PlatformWindow* PlatformWindow::mainWindow() {
    return theMainWindow;
}

// For 1600 by 900 wanted on a usable 1366 by 728, the room is 1350 by 680, the scale is min(0.844,
// 0.756), and the result is 1208 by 680. A wanted size or room that is not positive returns the
// wanted size unchanged.
PlatformWindow::Size PlatformWindow::fitClientSize(Size wanted, Size usable, Size minimum) {
    const int roomX = usable.width - kFrameAllowanceX;
    const int roomY = usable.height - kFrameAllowanceY;
    if (wanted.width <= 0 || wanted.height <= 0 || roomX <= 0 || roomY <= 0)
        return wanted;
    if (wanted.width <= roomX && wanted.height <= roomY)
        return wanted;
    const double scale = std::min(double(roomX) / wanted.width, double(roomY) / wanted.height);
    // The side that limits lands exactly on the room, not a pixel short.
    Size fitted{int(std::floor(wanted.width * scale + 1e-6)), int(std::floor(wanted.height * scale + 1e-6))};
    // The minimum is capped at the wanted size, so a window asked for at 640 by 480 is not
    // enlarged to 800 by 600. Raising a side here takes precedence over both the aspect and the
    // room.
    fitted.width = std::max(fitted.width, std::min(minimum.width, wanted.width));
    fitted.height = std::max(fitted.height, std::min(minimum.height, wanted.height));
    return fitted;
}

bool PlatformWindow::isHeadlessDriver(const char* driver) {
    return driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
}

bool PlatformWindow::create(const Options& options) {
    if (window)
        return true;
    if (!sdlStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        sdlStarted = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (isHeadlessDriver(driver) && !(asked && strcasecmp(asked, driver) == 0)) {
            error = std::string(
                        "no display was found (neither DISPLAY nor WAYLAND_DISPLAY opens one; SDL fell back "
                        "to its \"") +
                    driver +
                    "\" driver, which shows nothing). Start it from a desktop "
                    "session, or set SDL_VIDEODRIVER=offscreen to run without a display.";
            // Undone so that a later create() repeats the start and the driver check instead of
            // skipping both through sdlStarted.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            sdlStarted = false;
            return false;
        }
    }
    int width = options.clientWidth, height = options.clientHeight;
    SDL_Rect usable;
    if (!options.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        Size fitted = fitClientSize({width, height}, {usable.w, usable.h}, {options.minWidth, options.minHeight});
        width = fitted.width;
        height = fitted.height;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    // SDL reads these attributes when it creates the window, so they have to be set before
    // SDL_CreateWindow.
    if (options.openGL) {
        flags |= SDL_WINDOW_OPENGL;
        // The device layer draws into its own targets and blits: the window
        // needs colour only.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    }
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        // The video subsystem stays up after this failure: another create() reuses it, and
        // destroy() closes it.
        error = SDL_GetError();
        return false;
    }
    minWidth = options.minWidth;
    minHeight = options.minHeight;
    SDL_SetWindowMinimumSize(window, minWidth, minHeight);
    translator.setClientSize(width, height);
    if (!theMainWindow)
        theMainWindow = this;
    return true;
}

void PlatformWindow::show() {
    if (window)
        SDL_ShowWindow(window);
}

// The context goes while its window still exists. Each step checks its own state, so the
// destructor may call this again after an explicit call. SDL counts subsystem starts, and
// sdlStarted keeps this object's quit paired with its own start. Messages still queued, a quit
// included, are dropped.
void PlatformWindow::destroy() {
    deleteGLContext();
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (theMainWindow == this)
        theMainWindow = nullptr;
    if (sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdlStarted = false;
    }
    queue.clear();
}

void PlatformWindow::setProcedure(Procedure p) {
    procedure = std::move(p);
}

// The close request is posted rather than sent, so it reaches the procedure through the queue
// after the current call has returned.
LRESULT PlatformWindow::defaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE && hwnd)
        fromHandle(hwnd)->postMessage(WM_CLOSE);
    return 0;
}

void PlatformWindow::pump() {
    if (!sdlStarted)
        return;
    std::vector<MSG> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        out.clear();
        translator.translate(e, handle(), out);
        for (auto& m : out)
            queue.push_back(m);
        // This runs after the event's messages are queued, but WM_SIZING is sent directly, so the
        // procedure sees it before them.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_RESIZED)
            handleResize(e.window.data1, e.window.data2);
    }
}

// A frame dragged below the minimum is given the sizing message with the
// proposed rectangle and takes the rectangle the procedure leaves there.
void PlatformWindow::handleResize(int width, int height) {
    RECT rect;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    rect.left = x;
    rect.top = y;
    rect.right = x + width;
    rect.bottom = y + height;
    // Sent, not posted: rect lives in this stack frame, and a queued pointer to it would dangle.
    sendMessage(WM_SIZING, 0, reinterpret_cast<LPARAM>(&rect));
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // An empty or inverted rectangle from the procedure is ignored, and an unchanged one needs no
    // call.
    if (w > 0 && h > 0 && (w != width || h != height))
        SDL_SetWindowSize(window, w, h);
}

// SDL is polled only once the queue is empty, so waiting messages come out before new events.
// False means nothing is waiting now; WM_QUIT is returned with true like any other message.
bool PlatformWindow::peekMessage(MSG& msg) {
    if (queue.empty())
        pump();
    if (queue.empty())
        return false;
    msg = queue.front();
    queue.pop_front();
    return true;
}

LRESULT PlatformWindow::dispatchMessage(MSG& msg) {
    // The pointer is taken from the caller's copy, so it holds only as long as that msg does.
    if (msg.message == WM_INPUT)
        msg.lParam = reinterpret_cast<LPARAM>(&msg.raw);
    // The procedure is not told of a quit; the loop that peeks has to recognise WM_QUIT itself.
    if (msg.message == WM_QUIT)
        return 0;
    if (procedure)
        return procedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return defaultProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT PlatformWindow::sendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = handle();
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    if (procedure)
        return procedure(msg.hwnd, message, wParam, lParam);
    return defaultProcedure(msg.hwnd, message, wParam, lParam);
}

void PlatformWindow::postMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = handle();
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    queue.push_back(msg);
}

// The exit code travels in wParam, and messages already queued are handed out first.
void PlatformWindow::postQuitMessage(int exitCode) {
    postMessage(WM_QUIT, static_cast<WPARAM>(exitCode));
}

int PlatformWindow::clientWidth() const {
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    return w;
}

int PlatformWindow::clientHeight() const {
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    return h;
}

// With the window at 100, 50, client point 10, 20 becomes 110, 70. Without a window the offset is
// zero and the point comes back unchanged.
POINT PlatformWindow::clientToScreen(POINT p) const {
    int x = 0, y = 0;
    if (window)
        SDL_GetWindowPosition(window, &x, &y);
    return POINT{p.x + x, p.y + y};
}

POINT PlatformWindow::screenToClient(POINT p) const {
    int x = 0, y = 0;
    if (window)
        SDL_GetWindowPosition(window, &x, &y);
    return POINT{p.x - x, p.y - y};
}

POINT PlatformWindow::cursorScreenPosition() const {
    int x = 0, y = 0;
    // Over the window, the window's own mouse state: it follows every motion
    // event, where the global one is re-read on some X events only (a
    // pointer moved by a warp or a synthetic event would stay where it was,
    // and a widget would see the mouse arrive only with its click).
    if (window && SDL_GetMouseFocus() == window) {
        int wx = 0, wy = 0;
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowPosition(window, &wx, &wy);
        return POINT{x + wx, y + wy};
    }
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
}

void PlatformWindow::setCursorScreenPosition(POINT p) {
    if (!window)
        return;
    const POINT c = screenToClient(p);
    // The translator gets the point before the warp, because warping makes SDL generate a motion
    // event of its own.
    translator.expectWarp(c.x, c.y);
    SDL_WarpMouseInWindow(window, c.x, c.y);
}

int PlatformWindow::showCursor(bool show) {
    return cursor.showCursor(show);
}

// Only the high bit is reported, which makes the short negative. The desktop API's toggle bit is
// not set, so for VK_CAPITAL this tells whether the key is held, not whether the lock is on.
short PlatformWindow::getKeyState(int virtualKey) {
    return KeyTranslation::isVirtualKeyDown(virtualKey) ? static_cast<short>(0x8000) : 0;
}

bool PlatformWindow::createGLContext(int major, int minor) {
    if (glContext)
        return true;
    if (!window) {
        error = "no window";
        return false;
    }
    // These apply to the next context created, so they come before SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        error = SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(glContext)) != 0) {
        // Read before deleteGLContext(), whose own SDL calls could replace the error text.
        error = SDL_GetError();
        deleteGLContext();
        return false;
    }
    // Presentation never waits for the display.
    SDL_GL_SetSwapInterval(0);
    return true;
}

void PlatformWindow::deleteGLContext() {
    if (!glContext)
        return;
    // Unbound first, so that the context is not current on this thread when it is deleted.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
    glContext = nullptr;
}

void PlatformWindow::swapBuffers() {
    if (window && glContext)
        SDL_GL_SwapWindow(window);
}
