#pragma once
#include "ui/UIObject.h"
#include <atomic>

class GameConfig;
class IChatCommands;
class ILobbyLink;
class IMenuScreens;
class UIButton;
class UIChatWindow;
class UIPlayerList;
class UIStaticText;

// Between starting a world and playing it: drives the connection's first
// steps with time-outs, then shows the players, a chat, "Ready" and
// "Disconnect", and in survival the start countdown.
class UILobby : public UIObject {
public:
    UILobby(ILobbyLink& link, IMenuScreens& menu, GameConfig& config, IChatCommands* commands = nullptr);
    void onInitialize() override;
    void show() override;
    int Process() override;

    void onReadyClicked(bool pressed);
    void returnToMenu(bool pressed);
    void refreshPlayers();
    void lockReadyButton();
    bool updateConnection();
    bool waitForServerData();
    void updateCountdown();
    void stopCountdown();
    bool isMatchRunning() const;
    int countReadyPlayers() const;

    UIChatWindow* chatWindow = nullptr;
    UIStaticText* statusText = nullptr;
    UIPlayerList* playerList = nullptr;
    UIButton* readyButton = nullptr;
    UIButton* disconnectButton = nullptr;
    UIStaticText* playersNeededText = nullptr;
    UIStaticText* countdownText = nullptr;
    bool handshakeSent = false;
    float waitTime = 0.0f;
    bool lobbyOpen = false;
    bool readyLocked = false;
    bool restartPending = false;
    bool entered = false;
    std::atomic<bool> startRequested{false};
    double countdown = 0.0;
    int lobbyState = 0;

private:
    float frameTime() const;
    // What the last frame adds to the waits for the server: only its part
    // after the lobby was shown, so the frame that started a world (its
    // host loading, a slow machine's stall) is not time waited.
    float waitedThisFrame() const;
    double shownAt = -1.0;
    void setCaption(const std::wstring& text);
    void giveUp();
    // The server is this process's own host, still up: the waits for it
    // have no time-out, and "Disconnect" is the way back meanwhile. A host
    // that went down is waited for with the time-outs from then on.
    bool waitingForOwnHost();
    void centre(UIStaticText* text, float x, float y);
    // The chat is open for typing while the lobby is up; it holds the key
    // bindings of the screen under it until the lobby closes it.
    void openChat();
    bool chatTyping = false;

    ILobbyLink& link;
    IMenuScreens& menu;
    GameConfig& config;
    IChatCommands* commands;
};
