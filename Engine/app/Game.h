#pragma once
#include "core/System.h"
#include "render/D3DObject.h"
#include "Platform/Window/Messages.h"
#include <memory>

class BaseGameState;
class UIRenderer;
class ScriptingEngine;

// The application object: creates every subsystem object, publishes it in
// EngineGlobals, runs the frame loop and deletes everything in a fixed order.
class Game : public System, public D3DObject {
public:
    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // 0 when start-up succeeded; nonzero stops the program.
    int init();
    int run();
    // Tolerates a start-up that stopped half-way.
    void shutdown();
    void changeState(int state);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The sizing rule: left and top stay, width at least 800, height at
    // least 600. The bottom edge keeps the height whatever the ratio.
    static void clampSizingRect(RECT& rect);
    // The window procedure's Game, or null outside init..shutdown.
    static Game* published();

    BaseGameState* currentState = nullptr;
    bool quit = false;

private:
    void showProgress(const wchar_t* text);
    BaseGameState* firstState = nullptr;
    std::unique_ptr<UIRenderer> uiRenderer;
    ScriptingEngine* scriptingEngine = nullptr;  // published as globals->scriptingEngine
};
