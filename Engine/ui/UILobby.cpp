/*
 * Takes the player from a fresh connection into the world. Process runs each frame as a state
 * machine: it waits for the link, sends the handshake, waits for the player data and only then
 * opens the lobby with chat, player list and buttons. The flags handshakeSent, lobbyOpen, entered,
 * readyLocked and restartPending hold the progress, and lobbyState mirrors the status last chosen
 * by this player. refreshPlayers starts the countdown, updateCountdown runs it, and startRequested
 * makes Process enter the world. returnToMenu resets the flags for the next session.
 */
#include "ui/UILobby.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include "ui/ILobbyLink.h"
#include "ui/IMenuScreens.h"
#include "ui/UIButton.h"
#include "ui/UIChatWindow.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIPlayerList.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <cmath>

UILobby::UILobby(ILobbyLink& link, IMenuScreens& menu, GameConfig& config, IChatCommands* commands)
    : link(link), menu(menu), config(config), commands(commands) {
    startRequested.store(false);
}

// Follows the time scale, so the waits and the countdown slow down with it. Without a timer it is
// 0 and they stand still.
float UILobby::frameTime() const {
    const Timer* t = EngineGlobals::getInstance()->timer;
    return t ? static_cast<float>(t->getDelta() * t->timeScale) : 0.0f;
}

// Counts no more of a frame than the time since the lobby was shown. If a frame took 5 but the
// lobby appeared 0.1 ago at scale 1, only 0.1 is added, so a long load does not use up the
// connection timeout.
float UILobby::waitedThisFrame() const {
    const float dt = frameTime();
    const Timer* t = EngineGlobals::getInstance()->timer;
    if (!t || shownAt < 0.0)
        return dt;
    const double since = std::max(0.0, (t->getTime() - shownAt) * t->timeScale);
    return since < double(dt) ? static_cast<float>(since) : dt;
}

void UILobby::centre(UIStaticText* text, float x, float y) {
    text->centered = true;
    text->setPosition(x, y);
}

void UILobby::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    const float once = InputSystem::kOncePerPress;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    chatWindow = new UIChatWindow();
    chatWindow->closeAfterSending = false;
    chatWindow->fading = false;
    chatWindow->commands = commands;
    chatWindow->Initialize(0.0f, 0.0f, w - 350.0f, h - 70.0f);
    // The chat, player list and both buttons start hidden; waitForServerData shows them when the
    // lobby opens.
    chatWindow->hide();
    addChild(chatWindow);
    openChat();

    statusText = new UIStaticText();
    statusText->setFont(L"FreeSans", 36);
    statusText->setText(L"");
    centre(statusText, w / 2.0f, h / 2.0f);
    addChild(statusText);

    playerList = new UIPlayerList();
    playerList->Initialize(w - 340.0f, 0.0f, 330.0f, h - 70.0f);
    // The lower bound of 1 also keeps a negative setting from becoming a huge size_t.
    playerList->maxEntries = static_cast<size_t>(std::max(1, config.maxPlayers));
    playerList->hide();
    addChild(playerList);

    const float offset[2] = {0.0f, -3.0f};
    readyButton = new UIButton();
    readyButton->Initialize(w - 267.0f, h - 43.0f, 267.0f, 46.0f);
    readyButton->setTexture("ui/MainMenu/button2_up.png");
    readyButton->setText(L"Ready", L"Devinne Swash", 20, offset);
    readyButton->bindInput(
        L"LClick", [this](bool p) { onReadyClicked(p); }, once);
    readyButton->hide();
    addChild(readyButton);

    disconnectButton = new UIButton();
    disconnectButton->Initialize(5.0f, h - 43.0f, 267.0f, 46.0f);
    disconnectButton->setTexture("ui/MainMenu/button2_up.png");
    disconnectButton->setText(L"Disconnect", L"Devinne Swash", 20, offset);
    disconnectButton->bindInput(
        L"LClick", [this](bool p) { returnToMenu(p); }, once);
    disconnectButton->hide();
    addChild(disconnectButton);

    playersNeededText = new UIStaticText();
    playersNeededText->setFont(L"FreeSans", 14);
    std::copy(white, white + 4, playersNeededText->color);
    playersNeededText->setText(L"");
    centre(playersNeededText, w - 134.0f, h - 55.0f);
    addChild(playersNeededText);

    countdownText = new UIStaticText();
    countdownText->setFont(L"Devinne Swash", 72);
    std::copy(white, white + 4, countdownText->color);
    countdownText->setText(L"");
    centre(countdownText, w / 2.0f, h / 2.0f);
    addChild(countdownText);
}

void UILobby::openChat() {
    // Opens the chat once per visit. returnToMenu closes it and clears the flag, so the next show
    // opens it again.
    if (chatTyping)
        return;
    chatWindow->open();
    chatTyping = true;
}

void UILobby::setCaption(const std::wstring& text) {
    if (readyButton)
        readyButton->setText(text);
}

bool UILobby::isMatchRunning() const {
    if (!link.hasClient() || !playerList)
        return false;
    // One player in state 1 or 2 is enough for the match to count as running. State 3 means ready
    // and does not count.
    for (const auto& p : link.playerList())
        if (p.state == 1 || p.state == 2)
            return true;
    return false;
}

int UILobby::countReadyPlayers() const {
    if (!link.hasClient() || !playerList)
        return 0;
    int n = 0;
    for (const auto& p : link.playerList())
        n += p.state == 3;
    return n;
}

void UILobby::show() {
    UIObject::setHidden(false);
    // A new visit gets the full timeout, and shownAt gives waitedThisFrame its starting point.
    waitTime = 0.0f;
    if (const Timer* t = EngineGlobals::getInstance()->timer)
        shownAt = t->getTime();
    if (!chatWindow)
        return;
    openChat();
    chatWindow->setHidden(!handshakeSent);
    // A running world whose player data is here only needs "Resume", and returns before any status
    // is sent. For a match running elsewhere, status 0 goes out at once.
    if (link.worldRunning()) {
        if (link.playerDataReceived()) {
            setCaption(L"Resume");
            return;
        }
        setCaption(L"Ready");
    } else if (isMatchRunning()) {
        setCaption(L"Spectate");
        link.sendStatusChange(0);
        return;
    } else {
        setCaption(L"Ready");
    }
    if (readyLocked)
        link.sendStatusChange(0);
}

int UILobby::Process() {
    controller.Process();
    if (!readyButton)
        return 0;
    if (!link.hasClient()) {
        // The session went away under a lobby in use (a kick or a lost link
        // closed it behind the menu): back to the title, not a stale wait.
        if (handshakeSent || lobbyOpen || entered)
            returnToMenu(true);
        return 0;
    }
    if (link.ioFailed()) {
        returnToMenu(true);
        return 0;
    }
    // A restart takes two steps. The lock set by lockReadyButton becomes a single request here,
    // and restartPending then blocks the ready button until waitForServerData reports the new
    // data.
    if (readyLocked && !restartPending) {
        link.sendSurvivalRestart();
        readyLocked = false;
        restartPending = true;
    }
    if (restartPending && waitForServerData()) {
        restartPending = false;
        setCaption(L"Ready");
        playersNeededText->show();
        link.setSpectator(false);
    }
    // Until the lobby is open, only the connection is advanced; packets, captions and the
    // countdown below wait for it.
    if (!lobbyOpen) {
        updateConnection();
        return 0;
    }
    // The request is lowered after use, or the world would be entered again on the next frame.
    if (startRequested.load()) {
        stopCountdown();
        entered = true;
        link.enterWorld();
        startRequested.exchange(false);
        return 0;
    }
    // A world of one's own is entered at once the first time; back from it
    // the lobby waits for "Resume" or "Disconnect", or the menu could never
    // be reached from it. A world started straight from the title screen
    // (Return) was entered without this lobby: it is running already.
    if (link.clientMode() == 2 && !link.hosting() && !entered && !link.worldRunning() && !restartPending) {
        // Set before the call so that onReadyClicked goes straight to enterWorld, even in survival
        // mode, instead of marking the player ready.
        entered = true;
        onReadyClicked(true);
        return 0;
    }
    if (link.worldRunning())
        link.sendPlayerUpdate();
    link.processChatMessages();
    link.processGenericPackets();
    const bool matchRunning = isMatchRunning();
    // After a match the button stays locked until the next world's data is
    // here: a "Ready" before it would start the match on the old world.
    if (readyButton->buttonState == UIButton::eStateDisabled && !matchRunning && !restartPending)
        UIDialogStyle::setEnabled(readyButton, true);
    // An entered world takes precedence, then mode 0, which has no ready step, and then a match
    // this player has not joined. None of them needs the count of missing players, so it is
    // hidden.
    if (entered || config.gameMode == 0 || (matchRunning && lobbyState == 0 && !readyLocked)) {
        setCaption(entered ? L"Resume" : config.gameMode == 0 ? L"Enter World" : L"Spectate");
        playersNeededText->hide();
    } else if (!matchRunning || readyLocked) {
        if (lobbyState == 3)
            setCaption(L"Not Ready");
        else if (lobbyState == 0)
            setCaption(L"Ready");
        playersNeededText->show();
    }
    updateCountdown();
    return 0;
}

// While the host in this process is starting, the timeout is held at zero, however long that
// takes. The disconnect button is shown for that time and hidden again if the host goes away
// before the lobby opens.
bool UILobby::waitingForOwnHost() {
    const bool own = link.hostInProcessUp();
    // Nothing else leads out of the wait while the host works.
    if (disconnectButton && !lobbyOpen && disconnectButton->hidden == own)
        disconnectButton->setHidden(!own);
    if (own)
        waitTime = 0.0f;
    return own;
}

void UILobby::giveUp() {
    EngineGlobals::getInstance()->notices.post(L"The server did not answer in time: back to the menu.");
    link.disconnect();
    menu.hideDialogs(false);
    menu.showMenuButtons();
}

bool UILobby::updateConnection() {
    if (!link.hasClient())
        return false;
    if (link.connected()) {
        // The handshake goes out once per session, and the wait for data then starts with a fresh
        // timeout.
        if (!handshakeSent) {
            link.beginHandshake();
            handshakeSent = true;
            waitTime = 0.0f;
        }
        return waitForServerData();
    }
    // Once the handshake is sent, the data wait continues even if connected() turns false again.
    if (handshakeSent)
        return waitForServerData();
    if (waitingForOwnHost()) {
        statusText->setText(L"Connecting to server...");
        centre(statusText, controller.size[0] / 2.0f, controller.size[1] / 2.0f);
        return false;
    }
    // Past 6 the timeout text appears, and past 8 giveUp leads back to the menu, so the player has
    // time to read it.
    waitTime += waitedThisFrame();
    if (waitTime > 6.0f) {
        statusText->setText(L"Connection Time Out");
        if (waitTime > 8.0f)
            giveUp();
    } else {
        statusText->setText(L"Connecting to server...");
    }
    centre(statusText, controller.size[0] / 2.0f, controller.size[1] / 2.0f);
    return false;
}

// Returns true only when the player data is here, after opening the lobby. Process also calls it
// during a restart, so this code runs again with the lobby already open.
bool UILobby::waitForServerData() {
    if (link.playerDataReceived()) {
        statusText->hide();
        chatWindow->show();
        playerList->show();
        disconnectButton->show();
        readyButton->show();
        lobbyOpen = true;
        if (!link.worldRunning() && isMatchRunning()) {
            setCaption(L"Spectate");
            playersNeededText->hide();
        } else {
            setCaption(L"Ready");
            playersNeededText->show();
        }
        return true;
    }
    if (waitingForOwnHost()) {
        statusText->setText(L"Waiting for Server Requirements...");
        centre(statusText, controller.size[0] / 2.0f, controller.size[1] / 2.0f);
        return false;
    }
    waitTime += waitedThisFrame();
    if (waitTime > 10.0f) {
        statusText->setText(L"Connection Time Out");
        if (waitTime > 12.0f)
            giveUp();
    } else {
        // Counts down in whole steps: a waitTime of 3.4 shows 7. The timeout text follows past 10,
        // and giveUp past 12.
        const int left = 10 - static_cast<int>(std::floor(waitTime));
        statusText->setText(L"Waiting for Server Requirements... " + std::to_wstring(left));
    }
    centre(statusText, controller.size[0] / 2.0f, controller.size[1] / 2.0f);
    return false;
}

void UILobby::onReadyClicked(bool pressed) {
    if (!pressed || restartPending)
        return;
    UIDialogStyle::dropFocus();
    // In survival, a player who has not entered either spectates a running match or switches
    // between ready and not ready. In mode 0, or once entered, the click goes directly to the
    // world.
    if (!entered && config.gameMode != 0) {
        // A player whose own world runs with lobbyState 3 is already taking part, so the click
        // withdraws the ready status instead of spectating.
        if (isMatchRunning() && !(link.worldRunning() && lobbyState != 0)) {
            link.setSpectator(true);
            link.enterWorld();
        } else if (lobbyState == 0) {
            link.sendStatusChange(3);
            lobbyState = 3;
            setCaption(L"Not Ready");
        } else if (lobbyState == 3) {
            link.setSpectator(false);
            link.sendStatusChange(0);
            lobbyState = 0;
            setCaption(L"Ready");
        }
        return;
    }
    link.enterWorld();
    entered = true;
}

// Ignores its argument, so that Process can call it as well as the button. Each widget is checked
// because it may not have been built yet.
void UILobby::returnToMenu(bool) {
    handshakeSent = false;
    waitTime = 0.0f;
    lobbyOpen = readyLocked = restartPending = entered = false;
    if (playerList) {
        playerList->clear();
        playerList->refresh();
        playerList->hide();
    }
    if (chatWindow) {
        // The open chat holds the keys of the screen under it: the menu's
        // own keys (Return, F10) come back with the menu.
        if (chatTyping)
            chatWindow->close(true);
        chatTyping = false;
        chatWindow->clear();
        chatWindow->hide();
    }
    if (disconnectButton)
        disconnectButton->hide();
    if (readyButton)
        readyButton->hide();
    // The status text was hidden when the lobby opened and is needed again for the next
    // connection.
    if (statusText)
        statusText->show();
    lobbyState = 0;
    link.disconnect();
    menu.hideDialogs(true);
    menu.showMenuButtons();
}

void UILobby::refreshPlayers() {
    if (!link.hasClient() || !playerList)
        return;
    const auto players = link.playerList();
    if (players.size() != playerList->entryCount())
        stopCountdown();
    playerList->clear();
    playerList->refresh();
    int ready = 0;
    for (const auto& p : players) {
        playerList->addPlayer(p.name, p.state);
        ready += p.state == 3;
    }
    // Everyone present must be ready, and at least minPlayers of them. With 2 players, a minimum
    // of 3 and 1 ready, 3 - 1 = 2 more are needed.
    const long long required = std::max<long long>(static_cast<long long>(players.size()), config.minPlayers);
    const long long needed = required - ready;
    std::wstring text = L"Match is Starting!";
    if (needed == 1)
        text = L"1 More Player Needed";
    else if (needed > 1)
        text = std::to_wstring(needed) + L" More Players Needed";
    playersNeededText->setText(text);
    centre(playersNeededText, controller.size[0] - 134.0f, controller.size[1] - 55.0f);
    // Every refresh cancels a running countdown. The test below starts it again from 6 if enough
    // players are still ready, this one included.
    if (countdown != 0.0)
        stopCountdown();
    if (!isMatchRunning() && ready >= required && lobbyState == 3 && countdown == 0.0) {
        countdown = 6.0;
        if (UIRenderer* r = renderer())
            r->playSound(L"Countdown");
    }
}

// Withdraws this player's ready state and has the next Process ask for a survival restart.
// Clearing entered brings the ready step back for the new round.
void UILobby::lockReadyButton() {
    UIDialogStyle::setEnabled(readyButton, false);
    readyLocked = true;
    entered = false;
    lobbyState = 0;
}

void UILobby::updateCountdown() {
    if (countdown == 0.0 || !countdownText)
        return;
    const long long previous = static_cast<long long>(std::trunc(countdown));
    countdown -= frameTime();
    // Zero means "no countdown": one landing on it exactly keeps running.
    if (countdown == 0.0)
        countdown = -1e-9;
    const float w = controller.size[0], h = controller.size[1];
    if (countdown <= 0.0) {
        countdownText->setText(countdown > -4.0 ? L"Waiting for Server..." : L"Connection Time Out");
        centre(countdownText, w / 2.0f, h / 2.0f);
        if (countdown < -5.0) {
            stopCountdown();
            return;
        }
    }
    // The text changes only when the whole part does. From 6.0 to 5.98 it drops to 5, so n is 6
    // and "Ready!" shows; falling below 5 shows "5", and falling below 1 shows "1".
    const long long current = static_cast<long long>(std::trunc(countdown));
    if (current == previous)
        return;
    const long long n = current + 1;
    countdownText->setText(n == 6 ? std::wstring(L"Ready!") : std::to_wstring(n));
    centre(countdownText, w / 2.0f, h / 2.0f);
    countdownText->show();
    countdownText->controller.startFade(1.0f, 0.0f, 0.9f, 0.0f);
}

// Also works when no countdown runs. Zero is the idle value, so updateCountdown does nothing until
// refreshPlayers sets it to 6 again.
void UILobby::stopCountdown() {
    countdown = 0.0;
    if (countdownText) {
        countdownText->setText(L"");
        countdownText->hide();
    }
    if (UIRenderer* r = renderer())
        r->stopSound(L"Countdown");
}
