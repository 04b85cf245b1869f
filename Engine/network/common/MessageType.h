#pragma once
#include <cstddef>
#include <cstdint>

namespace Pallidor::Common {
// TCP message numbers; 7, 8 and 12 are unused.
enum MessageType : int32_t {
    eMessageTypeHandshake = 1,
    eMessageTypeSinglePlayerWorldData = 2,
    eMessageTypeMultiplayerWorldData = 3,
    eMessageTypeClientSaveData = 4,
    eMessageTypeStateChanges = 5,
    eMessageTypePortabilityMap = 6,
    eMessageTypeCellChanges = 9,
    eMessageTypeAddGameObject = 10,
    eMessageTypeRemoveGameObject = 11,
    eMessageTypeClientConnect = 13,
    eMessageTypeClientDisconnect = 14,
    eMessageTypePlayerList = 15,
    eMessageTypeVoxelChunk = 16,
    eMessageTypePlayerStatusChange = 17,
    eMessageTypeWorldReset = 18,
    eMessageTypeSurvivalRestart = 19,
    eMessageTypeGeneric = 20,
};

// The first field of a GenericPacket.
enum GenericPacketType : uint8_t {
    eGenericPacketChat = 0,
    eGenericPacketCommand = 1,
    eGenericPacketAnimation = 2,
    eGenericPacketStatus = 3,
    eGenericPacketHealthChange = 4,
    eGenericPacketMatchEnd = 5,
    eGenericPacketOp = 6,
    eGenericPacketStartGame = 7,
    eGenericPacketHit = 8,
    eGenericPacketPing = 9,
};

// The two ends compare it exactly.
inline constexpr const wchar_t* kProtocolVersion = L"0.5.3918";
// Receive buffer of one UDP player update.
inline constexpr size_t kUdpDatagramBufferSize = 512;
// Player id of the server console, shown as "SERVER".
inline constexpr int32_t kServerConsoleId = 9999;
}
