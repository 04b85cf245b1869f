/*
 * Draws one complete loading frame per call: it clears the screen, prints a fixed block of text
 * and the caller's progress line, and presents the result before returning. It keeps no state
 * between calls, so each call repaints everything.
 */
#include "app/states/GameStateLoading.h"
#include "core/EngineGlobals.h"
#include "app/states/WindowManager.h"
#include "render/ScreenFrame.h"
#include "render/Text.h"

namespace {
const wchar_t* const kThanks[] = {
    L"Thanks for supporting Vorrick!",
    L" ",
    L"Everything currently in the game is a work-in-progress, so expect things to occasionally break, ",
    L"get weird, or otherwise not work as intended. Vorrick is built on an engine we have created in-house, ",
    L"and we are constantly adding new content and squashing bugs as we find them. Every penny ",
    L"earned goes directly into the development of Vorrick. We are always listening to our community, so ",
    L"get involved in the dialogue -- you are a part of Vorrick now!",
};
}

void GameStateLoading::showProgress(const std::wstring& progress) {
    ScreenFrame::clearAndBind(0.0f, 0.0f, 0.0f, 0.0f);
    Text* text = globals->text;
    WindowManager* wm = globals->windowManager;
    // The layout follows the window's client size and falls back to the screen frame's size while
    // there is no window manager.
    const float width = wm ? wm->clientWidth : ScreenFrame::width();
    const float height = wm ? wm->clientHeight : ScreenFrame::height();
    if (text) {
        text->selectFont(L"FreeSans", 20);
        float y = 200.0f;
        // Seven lines, 40 apart from y = 200, put the last one at 440, which leaves room for the
        // signature at 520.
        for (const wchar_t* line : kThanks) {
            text->print(200.0f, y, L"%s", line);
            y += 40.0f;
        }
        float team[2] = {width / 2.0f, 520.0f};
        text->printCentered(team, L"%s", L"-the Halvane Team");
        text->selectFont(L"VorrickChat", 18);
        float loading[2] = {width / 2.0f, height - 55.0f};
        text->printCentered(loading, L"%s", L"Loading Vorrick...");
        text->selectFont(L"FreeSans", 10);
        float line[2] = {width / 2.0f, height - 12.0f};
        // The text goes through "%s", so a percent sign in it is printed and not read as a format.
        text->printCentered(line, L"%s", progress.c_str());
    }
    ScreenFrame::present();
}
