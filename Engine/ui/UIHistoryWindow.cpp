/*
 * Keeps two capped lists, the lines the user sent and the history on show, and drives the widgets
 * that present them. The up and down keys walk recallIndex through sentLines into the input box;
 * the mouse wheel moves firstVisible and lastVisible over history. Appending only moves that
 * range, so showLines must follow before the new text appears. A subclass builds the widgets with
 * createInputBox and createLines, and needs background set before the latter.
 */
#include "ui/UIHistoryWindow.h"
#include "core/InputSystem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIInputBox.h"
#include "ui/UIStaticText.h"
#include <algorithm>

UIHistoryWindow::UIHistoryWindow(int visibleLines) : lines(static_cast<size_t>(std::max(visibleLines, 0)), nullptr) {}

void UIHistoryWindow::onClear() {
    background = nullptr;
    inputBox = nullptr;
    // The vector keeps its size, because visibleLines() reads the line count from it and
    // createLines fills the same places again.
    std::fill(lines.begin(), lines.end(), nullptr);
}

void UIHistoryWindow::bindHistoryKeys(UIObjectWithInput* w) {
    const float once = InputSystem::kOncePerPress;
    w->bindInput(
        L"up", [this](bool p) { recallPrevious(p); }, once);
    w->bindInput(
        L"down", [this](bool p) { recallNext(p); }, once);
    w->bindInput(
        L"mousewheelup", [this](bool p) { scrollUp(p); }, once);
    w->bindInput(
        L"mousewheeldown", [this](bool p) { scrollDown(p); }, once);
    bindWindowKeys(w);
}

void UIHistoryWindow::createInputBox(float y, float width, const float normal[4], const float hover[4],
                                     const float focus[4], std::function<void()> onSubmit) {
    inputBox = new UIInputBox();
    // The colours go in before Initialize, since the box's onInitialize paints its background with
    // normalColor.
    std::copy(normal, normal + 4, inputBox->normalColor);
    std::copy(hover, hover + 4, inputBox->hoverColor);
    std::copy(focus, focus + 4, inputBox->focusColor);
    inputBox->Initialize(0.0f, y, width, 32.0f);
    UIInputBox* box = inputBox;
    inputBox->bindInput(
        L"LClick", [box](bool p) { box->setFocus(p); }, InputSystem::kOncePerPress);
    bindHistoryKeys(inputBox);
    inputBox->setDefaultText(L"");
    inputBox->submitCallback = std::move(onSubmit);
}

void UIHistoryWindow::createLines(float bottom) {
    const int n = visibleLines();
    for (int k = 0; k < n; ++k) {
        auto* line = new UIStaticText();
        // With bottom 200 and 5 lines, the first line sits at 100 and the last at 180.
        line->Initialize(5.0f, bottom - 20.0f * static_cast<float>(n - k), 0.0f, 0.0f);
        line->setFont(L"FreeSans", 12);
        line->setText(L"");
        background->addChild(line);
        lines[static_cast<size_t>(k)] = line;
    }
}

void UIHistoryWindow::rememberSent(const std::wstring& text) {
    sentLines.push_back(text);
    if (sentLines.size() > kHistoryLimit)
        sentLines.erase(sentLines.begin());
}

void UIHistoryWindow::appendHistory(const std::vector<std::wstring>& added) {
    for (const auto& l : added)
        history.push_back(l);
    while (history.size() > kHistoryLimit)
        history.pop_front();
    const int n = static_cast<int>(history.size());
    // This jumps back to the newest lines even if the user had scrolled up. With 200 entries and
    // 10 lines the range is 190 to 199; with 3 entries it is 0 to 2.
    lastVisible = n - 1;
    firstVisible = std::max(0, n - visibleLines());
}

void UIHistoryWindow::showLines() {
    const int n = visibleLines();
    for (int m = 0; m <= lastVisible - firstVisible && m < n; ++m) {
        const int index = lastVisible - m;
        UIStaticText* line = lines[static_cast<size_t>(n - 1 - m)];
        if (index >= 0 && index < static_cast<int>(history.size()) && line)
            line->setText(history[static_cast<size_t>(index)]);
    }
}

void UIHistoryWindow::recallPrevious(bool pressed) {
    if (!pressed || !inputBox)
        return;
    // Stops at the oldest sent line, and also lifts the starting value of -1 to 0.
    recallIndex = std::max(0, recallIndex - 1);
    if (!sentLines.empty())
        inputBox->setText(sentLines[std::min(static_cast<size_t>(recallIndex), sentLines.size() - 1)]);
}

void UIHistoryWindow::recallNext(bool pressed) {
    if (!pressed || !inputBox)
        return;
    ++recallIndex;
    if (recallIndex >= static_cast<int>(sentLines.size())) {
        // Parked one past the newest line with an empty box, so the next "up" brings back the
        // newest.
        recallIndex = static_cast<int>(sentLines.size());
        inputBox->setText(L"");
    } else {
        inputBox->setText(sentLines[static_cast<size_t>(recallIndex)]);
    }
}

void UIHistoryWindow::scrollUp(bool pressed) {
    // Both ends of the range move together, so its length stays the same while scrolling.
    if (!pressed || firstVisible <= 0)
        return;
    --firstVisible;
    --lastVisible;
    showLines();
}

void UIHistoryWindow::scrollDown(bool pressed) {
    if (!pressed || history.empty() || lastVisible >= static_cast<int>(history.size()) - 1)
        return;
    ++firstVisible;
    ++lastVisible;
    showLines();
}
