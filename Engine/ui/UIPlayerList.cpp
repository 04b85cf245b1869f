/*
 * Keeps the players as pairs of name and state text, and rebuilds the row widgets from them.
 * addPlayer() turns the numeric state into text, stores it and calls refresh(), which replaces the
 * whole rows container and colours each state from its text. The background is made once in
 * onInitialize() and is separate from the rows, so a refresh leaves it alone.
 */
#include "ui/UIPlayerList.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIStaticText.h"
#include <algorithm>

void UIPlayerList::onInitialize() {
    background = new UIAlphaBox();
    background->Initialize(0.0f, 0.0f, controller.size[0], controller.size[1]);
    background->opacityFactor = 0.6f;
    addChild(background);
}

// Forgets the child widgets so that a later refresh() does not pass a stale rows pointer to
// removeChild(). The entries are kept.
void UIPlayerList::onClear() {
    background = nullptr;
    rows = nullptr;
}

// The texts double as keys for stateColor(): changing one here without changing it there turns
// that state red.
std::wstring UIPlayerList::stateText(int state) {
    switch (state) {
        case 0:
            return L"Lobby";
        case 1:
            return L"In Game";
        case 2:
            return L"Spectating";
        case 3:
            return L"Ready!";
        default:
            return L"Unknown";
    }
}

void UIPlayerList::stateColor(const std::wstring& text, float out[4]) {
    const float lobby[4] = {1.0f, 165.0f / 255.0f, 0.0f, 1.0f};
    const float inGame[4] = {100.0f / 255.0f, 149.0f / 255.0f, 237.0f / 255.0f, 1.0f};
    const float spectating[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ready[4] = {50.0f / 255.0f, 205.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    const float unknown[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Matched on the exact text, case included. State 7, for example, becomes "Unknown" and falls
    // through to red.
    const float* c = text == L"Lobby"        ? lobby
                     : text == L"In Game"    ? inGame
                     : text == L"Spectating" ? spectating
                     : text == L"Ready!"     ? ready
                                             : unknown;
    std::copy(c, c + 4, out);
}

bool UIPlayerList::addPlayer(const std::wstring& name, int state) {
    // Checked before adding: with the default limit of 20, the twentieth player is accepted and
    // the next is refused without a refresh.
    if (entries.size() >= maxEntries)
        return false;
    entries.emplace_back(name, stateText(state));
    refresh();
    return true;
}

// Empties the data only. The rows already built stay until refresh() runs, either directly or
// through the next addPlayer().
void UIPlayerList::clear() {
    entries.clear();
}

void UIPlayerList::refresh() {
    // Null before the first refresh and after onClear(), when there is no container to take out.
    if (rows)
        removeChild(rows);
    const float w = controller.size[0];
    rows = new UIObject();
    rows->Initialize(0.0f, 0.0f, w, controller.size[1]);
    addChild(rows);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Rows are 18 units apart below a 20 unit margin, so the fourth player (i = 3) sits at y =
        // 74.
        const float y = 20.0f + 18.0f * static_cast<float>(i);
        auto* name = new UIStaticText();
        name->Initialize(10.0f, y, 0.0f, 0.0f);
        name->setFont(L"FreeSans", 14);
        name->setText(entries[i].first);
        rows->addChild(name);
        auto* state = new UIStaticText();
        state->Initialize(w - 100.0f, y, 0.0f, 0.0f);
        state->setFont(L"FreeSans", 14);
        state->setText(entries[i].second);
        stateColor(entries[i].second, state->color);
        rows->addChild(state);
    }
}
