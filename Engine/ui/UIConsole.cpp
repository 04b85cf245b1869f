/*
 * Runs typed commands and echoes them in a history panel. submit passes the input box's text to
 * commands, addLine puts the text and any answer into the history and shows the lines again, and
 * open and close switch the modal state and reset the keys. The layout is 1920 wide, with the
 * input box as a child of the panel so that both move together.
 */
#include "ui/UIConsole.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/IChatCommands.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIInputBox.h"
#include "ui/UIManager.h"
#include "ui/UIStaticText.h"
#include <algorithm>

void UIConsole::onInitialize() {
    background = new UIAlphaBox();
    background->Initialize(0.0f, 0.0f, 1920.0f, 350.0f);
    background->color[2] = 0.7f;
    background->opacityFactor = 0.95f;
    addChild(background);
    bindHistoryKeys(this);
    const float normal[4] = {0.0f, 0.0f, 0.8f, 0.95f}, hover[4] = {0.0f, 0.0f, 0.9f, 0.95f},
                focus[4] = {0.0f, 0.0f, 1.0f, 0.95f};
    createInputBox(350.0f, 1920.0f, normal, hover, focus, [this] { submit(); });
    background->addChild(inputBox);
    createLines(350.0f);
}

void UIConsole::onMouseEnter() {
    UIObjectWithInput::onMouseEnter();
}

void UIConsole::bindWindowKeys(UIObjectWithInput* w) {
    const float once = InputSystem::kOncePerPress;
    auto toggleConsole = [this](bool p) {
        // Tested at each press, so the owner may set toggle after the keys are bound.
        if (toggle)
            toggle(p);
    };
    w->bindInput(L"escape", toggleConsole, once);
    w->bindInput(std::wstring(1, L'\x60'), toggleConsole, once);
}

void UIConsole::open() {
    openModal();
    if (background)
        background->setPosition(0.0f, 0.0f);
    focusedUIObject = inputBox;
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem)
        input->resetKeyStates();
}

void UIConsole::close() {
    closeModal();
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem)
        input->resetKeyStates();
}

void UIConsole::submit() {
    // Set before the empty check, so that submitting an empty box still leaves the focus in it.
    focusedUIObject = inputBox;
    if (!inputBox)
        return;
    const std::wstring text = inputBox->getText();
    if (text.empty())
        return;
    const std::wstring answer = commands ? commands->execute(text, true) : std::wstring();
    rememberSent(text);
    addLine(text);
    if (!answer.empty())
        addLine(answer);
    inputBox->setText(L"");
    focusedUIObject = inputBox;
    // One past the newest remembered line: with 5 lines the index is 5. It is read after
    // rememberSent, which may change the count.
    recallIndex = static_cast<int>(sentLines.size());
}

void UIConsole::addLine(const std::wstring& text) {
    appendHistory({text});
    showLines();
}
