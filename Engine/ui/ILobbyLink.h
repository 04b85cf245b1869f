#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The lobby's view of the playing state's connection: the client's flags
// (set by its network thread, read once a frame), the player list copy and
// the few messages the lobby sends.
class ILobbyLink {
public:
    struct PlayerStatus {
        int32_t id = 0;
        int state = 0;  // 0 lobby, 1 in game, 2 spectating, 3 ready
        std::wstring name;
    };

    virtual ~ILobbyLink() = default;
    virtual bool hasClient() const = 0;
    // 2 the in-process host, 3 a remote server.
    virtual int clientMode() const = 0;
    virtual bool connected() const = 0;
    virtual bool ioFailed() const = 0;
    virtual bool playerDataReceived() const = 0;
    // The world is served by a host in this process that is still up: it
    // answers once it has loaded or generated the world, however long that
    // takes, so waiting for it is no connection time-out.
    virtual bool hostInProcessUp() const = 0;
    virtual bool worldRunning() const = 0;
    virtual bool hosting() const = 0;
    virtual void setSpectator(bool spectator) = 0;
    // A copy taken under the client's lock, in a stable order.
    virtual std::vector<PlayerStatus> playerList() const = 0;
    // Arms the header read and the UDP receive, then sends the handshake.
    virtual void beginHandshake() = 0;
    // After a match: asks for the next world. The ended match's player data
    // no longer counts: playerDataReceived answers false until the server's
    // answer has arrived.
    virtual void sendSurvivalRestart() = 0;
    virtual void sendStatusChange(int state) = 0;
    virtual void sendPlayerUpdate() = 0;
    virtual void processChatMessages() = 0;
    virtual void processGenericPackets() = 0;
    virtual void disconnect() = 0;
    // Switches to the playing state.
    virtual void enterWorld() = 0;
};
