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
    bindConsoleKeys(this);
    inputBox = new UIInputBox();
    const float normal[4] = {0.0f, 0.0f, 0.8f, 0.95f}, hover[4] = {0.0f, 0.0f, 0.9f, 0.95f},
                focus[4] = {0.0f, 0.0f, 1.0f, 0.95f};
    std::copy(normal, normal + 4, inputBox->normalColor);
    std::copy(hover, hover + 4, inputBox->hoverColor);
    std::copy(focus, focus + 4, inputBox->focusColor);
    inputBox->Initialize(0.0f, 350.0f, 1920.0f, 32.0f);
    UIInputBox* box = inputBox;
    inputBox->bindInput(
        L"LClick", [box](bool p) { box->setFocus(p); }, InputSystem::kOncePerPress);
    bindConsoleKeys(inputBox);
    inputBox->setDefaultText(L"");
    inputBox->submitCallback = [this] { submit(); };
    background->addChild(inputBox);
    for (int k = 0; k < kVisibleLines; ++k) {
        auto* line = new UIStaticText();
        line->Initialize(5.0f, 350.0f - 20.0f * static_cast<float>(kVisibleLines - k), 0.0f, 0.0f);
        line->setFont(L"FreeSans", 12);
        line->setText(L"");
        background->addChild(line);
        lines[k] = line;
    }
}

void UIConsole::onClear() {
    background = nullptr;
    inputBox = nullptr;
    std::fill(std::begin(lines), std::end(lines), nullptr);
}

void UIConsole::onMouseEnter() {
    UIObjectWithInput::onMouseEnter();
}

void UIConsole::bindConsoleKeys(UIObjectWithInput* w) {
    const float once = InputSystem::kOncePerPress;
    w->bindInput(
        L"up", [this](bool p) { recallPrevious(p); }, once);
    w->bindInput(
        L"down", [this](bool p) { recallNext(p); }, once);
    w->bindInput(
        L"mousewheelup", [this](bool p) { scrollUp(p); }, once);
    w->bindInput(
        L"mousewheeldown", [this](bool p) { scrollDown(p); }, once);
    auto toggleConsole = [this](bool p) {
        if (toggle)
            toggle(p);
    };
    w->bindInput(L"escape", toggleConsole, once);
    w->bindInput(std::wstring(1, L'\x60'), toggleConsole, once);
}

void UIConsole::open() {
    if (UIRenderer* r = renderer())
        r->playSound(L"Click2");
    setInputEnabled(true);
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (input) {
        input->releaseMouse();
        input->suspendKeyBindings(true);
    }
    show();
    if (UIManager* m = manager())
        m->modal = true;
    if (background)
        background->setPosition(0.0f, 0.0f);
    focusedUIObject = inputBox;
    if (input)
        input->resetKeyStates();
}

void UIConsole::close() {
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    if (input) {
        input->captureMouse();
        input->suspendKeyBindings(false);
    }
    hide();
    setInputEnabled(false);
    if (UIManager* m = manager())
        m->modal = false;
    clearUIFocus();
    if (input) {
        input->overrideCallbacks = nullptr;
        input->overrideIntervals = nullptr;
        input->resetKeyStates();
    }
}

void UIConsole::submit() {
    focusedUIObject = inputBox;
    if (!inputBox)
        return;
    const std::wstring text = inputBox->getText();
    if (text.empty())
        return;
    const std::wstring answer = commands ? commands->execute(text, true) : std::wstring();
    sentLines.push_back(text);
    if (sentLines.size() > kHistoryLimit)
        sentLines.erase(sentLines.begin());
    addLine(text);
    if (!answer.empty())
        addLine(answer);
    inputBox->setText(L"");
    focusedUIObject = inputBox;
    recallIndex = static_cast<int>(sentLines.size());
}

void UIConsole::addLine(const std::wstring& text) {
    history.push_back(text);
    while (history.size() > kHistoryLimit)
        history.pop_front();
    const int n = static_cast<int>(history.size());
    lastVisible = n - 1;
    firstVisible = std::max(0, n - kVisibleLines);
    showLines();
}

void UIConsole::showLines() {
    for (int m = 0; m <= lastVisible - firstVisible && m < kVisibleLines; ++m) {
        const int index = lastVisible - m;
        if (index >= 0 && index < static_cast<int>(history.size()) && lines[kVisibleLines - 1 - m])
            lines[kVisibleLines - 1 - m]->setText(history[static_cast<size_t>(index)]);
    }
}

void UIConsole::recallPrevious(bool pressed) {
    if (!pressed || !inputBox)
        return;
    recallIndex = std::max(0, recallIndex - 1);
    if (!sentLines.empty())
        inputBox->setText(sentLines[std::min(static_cast<size_t>(recallIndex), sentLines.size() - 1)]);
}

void UIConsole::recallNext(bool pressed) {
    if (!pressed || !inputBox)
        return;
    ++recallIndex;
    if (recallIndex >= static_cast<int>(sentLines.size())) {
        recallIndex = static_cast<int>(sentLines.size());
        inputBox->setText(L"");
    } else {
        inputBox->setText(sentLines[static_cast<size_t>(recallIndex)]);
    }
}

void UIConsole::scrollUp(bool pressed) {
    if (!pressed || firstVisible <= 0)
        return;
    --firstVisible;
    --lastVisible;
    showLines();
}

void UIConsole::scrollDown(bool pressed) {
    if (!pressed || history.empty() || lastVisible >= static_cast<int>(history.size()) - 1)
        return;
    ++firstVisible;
    ++lastVisible;
    showLines();
}
