/*
 * Runs a chat box that takes the keyboard while open and lets its lines fade afterwards. open()
 * suspends the key bindings, sets the focus and fades the box in; close() reverses this. send()
 * passes the typed line to the commands object and shows the line with its answer, if there is
 * one. addMessage() wraps text to the window's width and appends it to the history. The newest
 * line sits at the highest index of lines, which the fading loops count down from.
 */
#include "ui/UIChatWindow.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "ui/IChatCommands.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIInputBox.h"
#include "ui/UIManager.h"
#include "ui/UIStaticText.h"
#include <algorithm>

namespace {
InputSystem* currentInput() {
    return EngineGlobals::getInstance()->inputSystem;
}
// Whether keys go to the chat or to the world is otherwise seen only on
// the screen, where the box fades in and out over the scene.
void logState(const wchar_t* state) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelUISystem, ePriorityInfo, L"The chat is %s.\n", state);
}
}  // namespace

void UIChatWindow::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    background = new UIAlphaBox();
    // The bottom 32 units are kept for the input box; the backing and the history lines use the
    // height above.
    background->Initialize(0.0f, 0.0f, w, h - 32.0f);
    background->opacityFactor = 0.6f;
    // Starts invisible because open() fades it in from 0.
    background->opacity() = 0.0f;
    addChild(background);
    bindHistoryKeys(this);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.75f};
    createInputBox(h - 32.0f, w, clear, clear, clear, [this] { send(); });
    inputBox->opacity() = 0.0f;
    background->addChild(inputBox);
    createLines(h - 32.0f);
    // The HUD's lines stand on the world itself once the backing fades.
    for (UIStaticText* line : lines) {
        line->opacity() = fading ? 0.0f : 1.0f;
        line->outlined = true;
    }
}

void UIChatWindow::bindWindowKeys(UIObjectWithInput* w) {
    // The copy that does not fade gets no escape key, so escape cannot close it.
    if (fading)
        w->bindInput(
            L"escape", [this](bool p) { close(p); }, InputSystem::kOncePerPress);
}

void UIChatWindow::fadeLine(int k, float from, float to, float duration, float delay) {
    if (lines[k])
        lines[k]->controller.startFade(from, to, duration, delay);
}

// Bindings are suspended before the box gets the focus, and the key states are reset after it, so
// keys already down do not carry over into the chat.
void UIChatWindow::open() {
    if (!inputBox)
        return;
    if (UIRenderer* r = renderer())
        r->playSound(L"Click2");
    setInputEnabled(true);
    InputSystem* input = currentInput();
    if (input)
        input->suspendKeyBindings(true);
    if (UIManager* m = manager())
        m->modal = true;
    inputBox->setFocus(true);
    if (input)
        input->resetKeyStates();
    logState(L"open");
    background->controller.startFade(0.0f, 1.0f, 0.3f, 0.0f);
    inputBox->controller.startFade(0.0f, 1.0f, 0.3f, 0.0f);
    for (int m = 0; m <= lastVisible - firstVisible && m < kVisibleLines; ++m) {
        const int k = kVisibleLines - 1 - m;
        if (fading)
            fadeLine(k, lines[k]->controller.opacity, 1.0f, 0.3f, 0.0f);
        else
            lines[k]->opacity() = 1.0f;
    }
    // Called by hand so that the window takes over the keys at once, without waiting for the mouse
    // to enter it.
    UIObjectWithInput::onMouseEnter();
}

void UIChatWindow::close(bool pressed) {
    if (!pressed || !inputBox)
        return;
    InputSystem* input = currentInput();
    if (input)
        input->suspendKeyBindings(false);
    setInputEnabled(false);
    if (UIManager* m = manager())
        m->modal = false;
    clearUIFocus();
    logState(L"closed");
    background->controller.startFade(1.0f, 0.0f, 0.3f, 0.0f);
    inputBox->controller.startFade(1.0f, 0.0f, 0.3f, 0.0f);
    if (!history.empty())
        for (int m = 0; m <= lastVisible - firstVisible && m < kVisibleLines; ++m) {
            const int k = kVisibleLines - 1 - m;
            lines[k]->opacity() = 1.0f;
            fadeLine(k, 1.0f, 0.0f, 2.0f, static_cast<float>(k + 5));
        }
    // The overrides are dropped outright: with input disabled the window's
    // own leave would not give back what it saved when it opened.
    if (input) {
        input->overrideCallbacks = nullptr;
        input->overrideIntervals = nullptr;
        input->resetKeyStates();
    }
    // The saved overrides are forgotten too, or a later leave could put back outdated ones.
    savedCallbacks = nullptr;
    savedIntervals = nullptr;
}

// Blank input sends nothing and only closes the window if closeAfterSending is set. Other input is
// remembered whether or not it gets an answer, but it is shown only together with one.
void UIChatWindow::send() {
    if (!inputBox)
        return;
    inputBox->setFocus(true);
    std::wstring text = inputBox->getText();
    trim(text);
    if (text.empty()) {
        if (closeAfterSending)
            close(true);
        return;
    }
    const std::wstring answer = commands ? commands->execute(text, true) : std::wstring();
    rememberSent(text);
    if (!answer.empty()) {
        addMessage(text);
        addMessage(answer);
    }
    inputBox->setText(L"");
    // One past the newest sent line, so recalling starts from the end again.
    recallIndex = static_cast<int>(sentLines.size());
    if (closeAfterSending)
        close(true);
}

// Fills each line with as many words as fit: if five characters fit, "aa bb cc" becomes "aa bb"
// and "cc". A single word wider than the width is not split. Leading blanks vanish, while doubled
// blanks inside a line survive. Without a renderer every width is 0 and the text stays on one
// line.
std::vector<std::wstring> UIChatWindow::wrap(const std::wstring& text, float width) const {
    std::vector<std::wstring> out;
    UIRenderer* r = renderer();
    auto measure = [&](const std::wstring& s) {
        float w = 0.0f, h = 0.0f;
        if (r)
            r->measureText(UIStaticText::displayText(s), w, h);
        return w;
    };
    std::wstring line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t blank = text.find(L' ', i);
        const std::wstring word = text.substr(i, blank == std::wstring::npos ? std::wstring::npos : blank - i);
        i = blank == std::wstring::npos ? text.size() : blank + 1;
        const std::wstring joined = line.empty() ? word : line + L" " + word;
        if (!line.empty() && measure(joined) > width) {
            out.push_back(line);
            line = word;
        } else {
            line = joined;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

void UIChatWindow::addMessage(const std::wstring& text) {
    if (!inputBox)
        return;
    const bool typing = focusedUIObject == inputBox;
    // Each line takes over the opacity of the one below it, as the text moves up. Going upwards in
    // index reads that opacity before the lower line's own fade is restarted.
    if (!typing && fading)
        for (int k = 0; k + 1 < kVisibleLines; ++k)
            fadeLine(k, lines[k + 1]->controller.opacity, 0.0f, 2.0f, 7.0f);
    // wrap() measures with the selected font, so the chat font must be chosen first.
    if (UIRenderer* r = renderer())
        r->selectFont(L"FreeSans", 12);
    const std::vector<std::wstring> wrapped = wrap(text, controller.size[0]);
    appendHistory(wrapped);
    // The newest lines light up fully: a message wrapped into three lines sets 11, 10 and 9.
    if (!typing && fading)
        for (size_t m = 0; m < wrapped.size() && m < static_cast<size_t>(kVisibleLines); ++m) {
            const int k = kVisibleLines - 1 - static_cast<int>(m);
            lines[k]->opacity() = 1.0f;
            fadeLine(k, 1.0f, 0.0f, 2.0f, 7.0f);
        }
    showLines();
}

void UIChatWindow::clear() {
    sentLines.clear();
    history.clear();
    firstVisible = lastVisible = 0;
    for (UIStaticText* l : lines)
        if (l)
            l->setText(L"");
}

// Runs the last sent line again without remembering it a second time or showing its answer.
void UIChatWindow::repeatLastCommand(bool pressed) {
    if (pressed && !sentLines.empty() && commands)
        commands->execute(sentLines.back(), true);
}
