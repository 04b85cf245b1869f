#pragma once
#include "network/common/AddedGameObject.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include <cstdint>
#include <string>
#include <variant>

namespace Pallidor::Client {

// What the client's network thread hands to the main thread, one record per
// event, each checked before it is queued (indices, counts, finite numbers).

// Messages 2 and 3: operator flag, seed (0 keeps the current one), generator,
// clock, centre, size, game mode and minPlayers.
struct WorldDataEvent {
    Common::WorldDataPackage world;
};
// Message 4: the player's position and look; the session becomes active.
struct ClientSaveDataEvent {
    Common::ClientSaveData save;
};
// Message 5, queued only while the world is ready.
struct StateChangesEvent {
    Common::StateChangesPacket changes;
};
// Messages 10 and 11, queued only while the world is ready.
struct ObjectAddRequestEvent {
    Common::AddedGameObject object;
};
struct ObjectRemoveRequestEvent {
    Common::AddedGameObject object;
};
// Message 20 except pings, and relayed command lines the client may run.
struct GenericPacketEvent {
    Common::GenericPacket packet;
};
// Each UDP player update from the server.
struct PlayerUpdateEvent {
    Common::UDPPlayerUpdatePacket update;
};
// A line for the chat window ("<name> has connected!").
struct ChatLineEvent {
    std::wstring line;
};
// Message 14 (also for this client's own id).
struct PlayerDisconnectedEvent {
    int32_t playerId = 0;
};
// Message 15 replaced the player list.
struct PlayerListChangedEvent {};
// The server ended the link (a read failed, or it reported this client
// gone); not queued for the client's own disconnect.
struct ConnectionLostEvent {};
// Message 16 with sizes, origin, key and indices checked.
struct VoxelChunkEvent {
    Common::VoxelChunkPacket chunk;
};

using NetworkEvent =
    std::variant<WorldDataEvent, ClientSaveDataEvent, StateChangesEvent, ObjectAddRequestEvent,
                 ObjectRemoveRequestEvent, GenericPacketEvent, PlayerUpdateEvent, ChatLineEvent,
                 PlayerDisconnectedEvent, PlayerListChangedEvent, ConnectionLostEvent, VoxelChunkEvent>;

}
