#pragma once
#include "Platform/Window/CursorCounter.h"
#include "Platform/Window/EventTranslator.h"
#include "Platform/Window/Messages.h"
#include <deque>
#include <functional>
#include <string>

struct SDL_Window;

// The main window on SDL2 with a message queue in the desktop API's shape:
// events are translated into messages, peeked and dispatched to the window
// procedure. The window's handle (HWND) is the object's address.
class PlatformWindow {
public:
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
    struct Options {
        std::string title;
        int clientWidth = 1600;
        int clientHeight = 900;
        bool fullscreen = false;
        bool openGL = true;  // the window will carry a GL surface
        int minWidth = 800;
        int minHeight = 600;
    };
    struct Size {
        int width;
        int height;
    };
    // Room kept around a windowed client area for the frame and title bar.
    static constexpr int kFrameAllowanceX = 16;
    static constexpr int kFrameAllowanceY = 48;
    // The client size that fits, with its frame, into a display's usable
    // area: the wanted size when it does, else shrunk keeping its aspect,
    // never below the minimum.
    static Size fitClientSize(Size wanted, Size usable, Size minimum);
    // SDL's drivers that open no display ("offscreen", "dummy").
    static bool isHeadlessDriver(const char* driver);

    PlatformWindow();
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Creates the window centred on the primary display, a windowed one
    // fitted to the display's usable area; false (with the reason in
    // lastError) when no display can be opened. SDL falls back to a driver
    // without a display when there is none; that counts as none unless
    // SDL_VIDEODRIVER asked for it.
    bool create(const Options& options);
    void show();
    void destroy();
    bool exists() const { return window != nullptr; }
    const std::string& lastError() const { return error; }

    HWND handle() { return this; }
    SDL_Window* sdlWindow() const { return window; }
    static PlatformWindow* fromHandle(HWND handle) { return static_cast<PlatformWindow*>(handle); }
    // The one main window, or null (the engine's cursor and key calls use it).
    static PlatformWindow* mainWindow();

    void setProcedure(Procedure procedure);
    // The default procedure: a close command becomes a close request;
    // everything else is ignored.
    static LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Removes the next message (pumping SDL first when the queue is empty).
    bool peekMessage(MSG& msg);
    LRESULT dispatchMessage(MSG& msg);
    LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void postMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void postQuitMessage(int exitCode);

    int clientWidth() const;
    int clientHeight() const;
    POINT clientToScreen(POINT p) const;
    POINT screenToClient(POINT p) const;
    POINT cursorScreenPosition() const;
    void setCursorScreenPosition(POINT p);
    // The desktop API's counter semantics (see CursorCounter).
    int showCursor(bool show);
    static short getKeyState(int virtualKey);

    // A GL core context of the given version on the window, made current on
    // the calling thread; false with the reason in lastError.
    bool createGLContext(int major, int minor);
    void deleteGLContext();
    void swapBuffers();
    bool hasGLContext() const { return glContext != nullptr; }

private:
    void pump();
    void handleResize(int width, int height);
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    Procedure procedure;
    EventTranslator translator;
    CursorCounter cursor;
    std::deque<MSG> queue;
    std::string error;
    int minWidth = 800;
    int minHeight = 600;
    bool sdlStarted = false;
};
