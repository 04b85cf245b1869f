#pragma once
#include "core/System.h"
#include "Platform/Window/Messages.h"
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class InputHost;

// Turns raw keyboard and mouse input into named actions. Key codes are
// virtual-key codes with the mouse as 1 (left), 2 (right), 3 (wheel up) and
// 4 (wheel down, and the middle button); a combination adds Shift at bit 28,
// Alt at bit 29 and Ctrl at bit 30.
class InputSystem : public System {
public:
    using Callback = std::function<void(bool pressed)>;
    using CallbackTable = std::unordered_map<int, Callback>;
    using IntervalTable = std::unordered_map<int, float>;

    static constexpr int kKeyCount = 300;
    static constexpr int kMouseSlots = 5;
    static constexpr int kShiftBit = 1 << 28;
    static constexpr int kAltBit = 1 << 29;
    static constexpr int kCtrlBit = 1 << 30;
    static constexpr float kOncePerPress = 3.4028235e38f;

    enum eKeyState { eKeyUp = 0, eKeyHeld = 1, eKeyWentDown = 2, eKeyWentUp = 3 };

    struct KeyStates {
        int32_t state[kKeyCount];
        double time[kKeyCount];
        // Per mouse slot (left, right, middle, two spare): press x, y, release x, y.
        int32_t mousePositions[kMouseSlots * 4];
    };

    // The window it reads the cursor of (the WindowManager, which outlives
    // it); null runs headless and leaves the cursor alone.
    explicit InputSystem(InputHost* host = nullptr);
    ~InputSystem() override;

    void loadBindings(const std::wstring& file, const std::wstring& stateName);
    bool bind(const std::wstring& action, Callback callback, float interval);
    void finalizeBindings();

    // -1 after a keyboard record, 0 otherwise (0 = consumed).
    LRESULT handleRawInput(UINT message, LPARAM rawInput);
    void updateCursor();
    void update();

    void captureMouse();
    void releaseMouse();
    void resetKeyStates();
    // The window lost or won the focus: releases it missed are forgotten.
    static void forgetHeldKeys();
    void suspendKeyBindings(bool suspend);
    bool isAnyComboDown(const CallbackTable& table) const;
    std::wstring getKeybindForAction(const std::wstring& action) const;
    int modifierBits() const;
    bool isDown(int keyCode) const;

    static int parseKeyCombo(const std::wstring& text);
    static int parseKeyName(const std::wstring& name);
    static std::wstring getKeyName(int code);

    // Deletes the system now, or, when one of its updates is running (a bound
    // callback switched the state), once the frame ends (flushDeferred).
    static void destroy(InputSystem* system);
    static void flushDeferred();
    // Given every captured relative movement (the playing state's mouse-look
    // binds it on its own input system); empty: nobody looks with the mouse.
    std::function<void(float dx, float dy)> mouseMove;
    // Systems whose deletion waits for the end of the frame.
    static size_t deferredCount();

    std::unordered_map<std::wstring, std::wstring> keyToAction;
    std::unordered_map<int, std::wstring> comboToAction;
    std::unordered_map<std::wstring, Callback> actionCallbacks;
    CallbackTable comboCallbacks;
    std::unordered_map<std::wstring, float> actionIntervals;
    IntervalTable comboIntervals;
    CallbackTable* overrideCallbacks = nullptr;
    IntervalTable* overrideIntervals = nullptr;
    KeyStates* keyStates;
    bool mouseCaptured = false;
    POINT cursorScreen{};
    POINT cursorClient{};
    float mouseDelta[2] = {0.0f, 0.0f};
    bool suspended = false;

private:
    void addBinding(const std::wstring& keyText, const std::wstring& action);
    // optional: a missing file is skipped without a message.
    void readBindingFile(const std::wstring& path, const std::wstring& stateName, bool optional = false);
    bool dispatch(int key, const CallbackTable& callbacks, const IntervalTable& intervals, bool pressed);
    void buttonDown(int code, int slot);
    void buttonUp(int code, int slot);
    double now() const;
    void centreCursor();

    // Went down and up again before an update saw the press: the update
    // still gives the press before the release.
    void keyUp(int code);
    bool tapped[kKeyCount] = {};
    // Keys the keyboard holds down, whatever the states say: the makes that
    // follow the first are the keyboard's auto-repeat, not new presses, so
    // a press that a callback used up (and reset) cannot fire again. One
    // keyboard for every state's system: a key pressed in one state (Return
    // starting a world) is released to the next one's system.
    static bool keyboardDown[kKeyCount];

    KeyStates states;
    InputHost* host;
    int updateDepth = 0;
};
