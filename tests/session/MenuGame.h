#pragma once
// The game's menu and playing state together, headless: the real states on
// a hand-moved clock, the shipped content, the saves in a temp folder. Tests
// take it through MenuSession; the match player program stands on it alone.
#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "app/session/PlayingSession.h"
#include "core/StringUtils.h"
#include "support/HeadlessGame.h"
#include "ui/UIButton.h"
#include "ui/UIChatWindow.h"
#include "ui/UIInputBox.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UILobby.h"
#include "ui/UIPlayerList.h"
#include "ui/UINewGameDialog.h"
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>

class MenuGame : public HeadlessGame {
public:
    MenuGame() {
        g->random = &random;
        config.autoSaveTime = 60.0f;
        config.playerName = L"Ada";
        g->changeState = [this](int s) { switchTo(s); };
    }
    ~MenuGame() override {
        if (g->currentState)
            g->currentState->Leave();
        g->currentState = nullptr;
        menu.reset();
        g->menuState = nullptr;
        playing.reset();
        g->playingState = nullptr;
        g->changeState = nullptr;
        g->random = nullptr;
    }
    // The game's states, the menu current, as after the intro.
    void start() {
        playing = std::make_unique<GameStatePlaying>(renderer);
        menu = std::make_unique<GameStateMenu>(renderer);
        g->playingState = playing.get();
        g->menuState = menu.get();
        menu->Initialize();
        playing->Initialize();
        MenuWorldLink& link = menu->worldLink();
        link.hostPort = 0;
        link.base.workerCount = 3;
        link.base.server.udpPort = 0;
        link.base.server.listenAddress = "127.0.0.1";
        link.base.server.timeFilePath = (folder.path / "no-timedata.txt").wstring();
        switchTo(1);
    }
    void switchTo(int s) {
        if (g->currentState)
            g->currentState->Leave();
        BaseGameState* next = s == 1 ? static_cast<BaseGameState*>(menu.get()) : playing.get();
        g->currentState = next;
        next->Enter();
    }
    // One frame of the current state, the clock moved on by the real time
    // since the last one (at most a 60th of a second): the game's time never
    // runs ahead of the real one, as the lobby's time-outs wait for a
    // loopback connection on a loaded machine.
    void frame() {
        const auto now = std::chrono::steady_clock::now();
        if (lastFrame)
            clock.advance(std::min(1.0 / 60.0, std::chrono::duration<double>(now - *lastFrame).count()));
        lastFrame = now;
        frameOf(*g->currentState);
    }
    bool runUntil(const std::function<bool()>& done, double seconds) {
        lastFrame = std::chrono::steady_clock::now();
        const auto giveUp = *lastFrame + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            frame();
        }
        return true;
    }
    bool inWorld() const { return g->currentState == playing.get() && playing->isWorldEntered(); }
    static bool shown(const UIObject* widget) { return widget && !widget->hidden; }
    std::string logText() const {
        std::wstring all;
        for (const std::wstring& l : log.lines)
            all += l;
        return toNarrow(all);
    }

    std::mt19937 random;
    std::unique_ptr<GameStatePlaying> playing;
    std::unique_ptr<GameStateMenu> menu;
    std::optional<std::chrono::steady_clock::time_point> lastFrame;
};
