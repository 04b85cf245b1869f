#pragma once
#include "app/session/PlayingSession.h"
#include "ui/ILobbyLink.h"
#include "ui/IWorldLauncher.h"
#include <functional>
#include <string>

struct EngineGlobals;
class GameStatePlaying;

// The menu dialogs' and the lobby's way into the playing state's session:
// the dialogs gather the world's settings (save folder, seed, generator,
// size, hosting) and ask for a start; the session starts once they are all
// given (the seed comes after the start request): the menu starts it at the
// top of its next frame, before the lobby looks at the connection. Main
// thread only.
class MenuWorldLink : public IWorldLauncher, public ILobbyLink {
public:
    explicit MenuWorldLink(EngineGlobals& globals);

    // Starts what the dialogs asked for this frame.
    void startPending();
    // What a start would hand the playing state now.
    PlayingSession::Settings pendingSettings() const { return pending; }
    bool hasPendingStart() const { return startRequested; }
    // Each chat line the lobby drains also goes here (the lobby's window).
    std::function<void(const std::wstring&)> chatSink;
    // What every start begins from (limits, the host's folders); the game
    // port of a hosted world is the configured one unless hostPort is set
    // (0: any free port).
    PlayingSession::Settings base;
    int hostPort = -1;

    // ---- IWorldLauncher
    void disconnect() override;
    void hostLocalGame() override;
    void connect(int mode, const std::wstring& address) override;
    void setWorldSeed(int32_t seed) override { pending.seed = seed; }
    void setSeeded(bool seeded) override { this->seeded = seeded; }
    void setGenerator(const std::wstring& name, int version) override;
    void setHosting(bool hosting) override { hostingWanted = hosting; }
    int mapSize() const override { return radius; }
    void setMapSize(int radius) override;
    bool worldRunning() const override;
    std::wstring savePath() const override;
    void setSavePath(const std::wstring& path) override;

    // ---- ILobbyLink
    bool hasClient() const override;
    int clientMode() const override;
    bool connected() const override;
    bool ioFailed() const override;
    bool playerDataReceived() const override;
    bool hostInProcessUp() const override;
    bool hosting() const override;
    void setSpectator(bool spectator) override;
    std::vector<PlayerStatus> playerList() const override;
    // The session sends the handshake itself once connected.
    void beginHandshake() override {}
    void sendSurvivalRestart() override;
    void sendStatusChange(int state) override;
    void sendPlayerUpdate() override;
    void processChatMessages() override;
    void processGenericPackets() override;
    void enterWorld() override;

private:
    GameStatePlaying* playing() const;
    PlayingSession* session() const;
    // disconnect() of both interfaces.
    void closeSession();

    EngineGlobals& globals;
    PlayingSession::Settings pending;
    std::wstring chosenPath;
    // The chosen folder was empty (a new world's): a start that fails
    // takes it away again.
    bool chosenFolderNew = false;
    bool startRequested = false;
    // The last start did not come up: the lobby sees a failed link.
    bool startFailed = false;
    bool seeded = false;
    bool hostingWanted = false;
    int radius = 5;
};
