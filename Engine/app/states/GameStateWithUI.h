#pragma once
#include "app/states/BaseGameState.h"
#include "render/D3DObject.h"
#include <functional>

class InputSystem;
class UIManager;
class UIRenderer;
class UINoticeBox;

// What the three states share: their own InputSystem and UIManager, built
// at set-up, published on entry, rescaled on resize, released on focus
// changes, and the frame cap of the menu screens.
class GameStateWithUI : public BaseGameState, public D3DObject {
public:
    // The renderer its UIManager draws through; it outlives the state.
    explicit GameStateWithUI(UIRenderer& uiRenderer) : uiRenderer(uiRenderer) {}
    ~GameStateWithUI() override;

    void Enter() override;
    void loseWindowFocus() override;
    void setWindowFocus() override;
    void windowResize(int width, int height) override;
    // The UI manager first; what it does not use goes to the input system.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    InputSystem* getInputSystem() const { return input; }
    UIManager* getUIManager() const { return ui; }

    // Seconds the menu screens hold each frame to (1/60 as a float).
    static constexpr double kFrameSeconds = static_cast<double>(1.0f / 60.0f);

protected:
    // Builds the input system from "Config/keybinds.txt" for this state's
    // name, binds what `bindActions` binds and publishes it. An existing one
    // is deleted (deferred when its update is running).
    void setupInput(const std::function<void(InputSystem&)>& bindActions);
    void setupUI();
    // The notice of what the player must be told, centred across the screen
    // with its top edge at `top` (design units), kept above the other widgets.
    void addNoticeBox(float top);
    // "Gamestate 1" to "Gamestate 3": switch to Intro, Menu or Playing.
    void bindStateSwitches(InputSystem& input);
    void publish();
    void releaseMouseAndKeys();
    void markFrameStart();
    void holdFrame();
    // Clears the back buffer, draws the UI and presents.
    void renderUIFrame();

    UIRenderer& uiRenderer;
    InputSystem* input = nullptr;
    UIManager* ui = nullptr;
    UINoticeBox* noticeBox = nullptr;  // in the tree of `ui`
    double frameStart = 0.0;
};
