/*
 * Lets the player rebind an action by pressing the new key. startCapture arms the button, and
 * handleMessage then looks through the input system's key states on key or raw input messages
 * until it finds one that is down. It shows that key, reports it to the listener under actionName
 * and disarms the button, so each click captures one key.
 */
#include "ui/UIKeybindButton.h"
#include "core/EngineGlobals.h"
#include "core/WideFormat.h"
#include "ui/UIKeybindListener.h"

UIKeybindButton::UIKeybindButton(UIKeybindListener* dialog) : optionsDialog(dialog) {
    focusable = true;
}

void UIKeybindButton::startCapture(bool pressed) {
    if (!pressed)
        return;
    setText(L"???");
    setFocus(true);
    // Clears the key states first, since handleMessage also accepts held keys and would otherwise
    // take one that was already down.
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem)
        input->resetKeyStates();
    buttonState = eStateDisabled;
    capturing = true;
}

std::wstring UIKeybindButton::keyTextFor(int code) {
    const std::wstring name = InputSystem::getKeyName(code);
    // A name is stored only if parsing it gives the same code back. Otherwise the three modifiers
    // get fixed text, so code 17 becomes "Ctrl"; a remaining code keeps its display name.
    if (InputSystem::parseKeyName(name) == code)
        return name;
    static const struct {
        int code;
        const wchar_t* text;
    } kParsable[] = {{17, L"Ctrl"}, {16, L"Shift"}, {18, L"Alt"}};
    for (const auto& k : kParsable)
        if (k.code == code)
            return k.text;
    return name;
}

int UIKeybindButton::handleMessage(UINT message, WPARAM, LPARAM) {
    if (!capturing || (message != WM_KEYDOWN && message != WM_INPUT))
        return 0;
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (!input)
        return 0;
    // The scan runs upwards and stops at the first hit, so of two keys held together the lower
    // code wins.
    for (int code = 0; code < InputSystem::kKeyCount; ++code) {
        const int s = input->keyStates->state[code];
        if (s != InputSystem::eKeyWentDown && s != InputSystem::eKeyHeld)
            continue;
        const std::wstring name = InputSystem::getKeyName(code);
        UIRenderer* r = renderer();
        const bool showable = name.size() >= 2 || (name.size() == 1 && r && r->hasGlyph(name[0]));
        const std::wstring caption = showable ? name : formatWide(17, L"Code: %d", code);
        capturedKey = code;
        setText(caption);
        if (optionsDialog)
            optionsDialog->setUserKeybind(keyTextFor(code), actionName);
        buttonState = eStateNormal;
        capturing = false;
        input->resetKeyStates();
        clearUIFocus();
        break;
    }
    return 0;
}
