#pragma once
#include <cstdint>
#include <string>

namespace Pallidor::Common {
struct AddedGameObject;
struct ClientSaveData;
struct GenericPacket;
struct StateChangesPacket;
struct UDPPlayerUpdatePacket;
struct WorldDataPackage;
}

namespace Pallidor::Client {

// What the client's network thread hands to the playing state. Every call
// runs on the network thread and must only copy into queues or set flags
// the main thread reads; none may block on the main thread. The records are
// checked before they arrive here (indices, counts, finite numbers).
class IPlayingStateHooks {
public:
    virtual ~IPlayingStateHooks() = default;

    // The playing state's flag that its world exists: state changes and
    // object requests that come before it are dropped.
    virtual bool isWorldReady() const = 0;

    // Messages 2 and 3: operator flag, seed (0 keeps the current one), world
    // data flag, generator, clock, centre, size, game mode and minPlayers.
    virtual void onWorldData(const Common::WorldDataPackage& world) = 0;
    // Message 4: the player's position and look, then the flag that the save
    // data arrived (set last, with release ordering).
    virtual void onClientSaveData(const Common::ClientSaveData& save) = 0;
    // Message 5, while the world is ready.
    virtual void applyStateChanges(const Common::StateChangesPacket& changes) = 0;
    // Messages 10 and 11, while the world is ready.
    virtual void onAddObjectRequest(const Common::AddedGameObject& object) = 0;
    virtual void onRemoveObjectRequest(const Common::AddedGameObject& object) = 0;
    // Message 20 except pings, and relayed command lines the client may run.
    virtual void queueGenericPacket(const Common::GenericPacket& packet) = 0;
    // Each UDP player update from the server.
    virtual void queuePlayerUpdate(const Common::UDPPlayerUpdatePacket& update) = 0;
    // A line for the chat window ("<name> has connected!").
    virtual void pushChatLine(const std::wstring& line) = 0;
    // Message 14 (also for this client's own id).
    virtual void onPlayerDisconnected(int32_t playerId) = 0;
    // Message 15 replaced the player list (the menu state's flag).
    virtual void onPlayerListChanged() = 0;
    // The server ended the link (a read failed, or it reported this client
    // gone). Not called for the client's own disconnect.
    virtual void onConnectionLost() = 0;
};

}
