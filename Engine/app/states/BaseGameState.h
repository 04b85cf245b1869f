#pragma once
#include "core/System.h"
#include "core/ScriptLink.h"
#include "Platform/Window/Messages.h"
#include <string>

class BaseCamera;

// The interface of the client's states (Intro, Menu, Playing) that the main
// loop and the window procedure drive.
class BaseGameState : public System {
public:
    BaseGameState() = default;
    ~BaseGameState() override = default;

    virtual int Render() = 0;
    virtual int Process() = 0;
    virtual int Initialize() = 0;
    virtual void Release() = 0;
    virtual void loseWindowFocus() {}
    virtual void setWindowFocus() {}
    virtual void windowResize(int width, int height) {}
    // Logs the entry and runs InitialEnter the first time.
    virtual void Enter();
    virtual void InitialEnter() {}
    virtual void Leave();
    // A raw-input or key-down message offered first to the state: 0 when
    // the state consumed it.
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual std::wstring getName() const = 0;

    void switchGameStateToOne(bool pressed);
    void switchGameStateToTwo(bool pressed);
    void switchGameStateToThree(bool pressed);

    BaseCamera* camera = nullptr;
    bool firstEntry = true;
    int stateValue = 0;
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;
};
