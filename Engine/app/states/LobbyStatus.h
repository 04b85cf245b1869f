#pragma once
#include "network/common/GenericPacket.h"
#include "network/common/MessageType.h"
#include <string>

// The player's state as the server's lobby counts it: 0 in the lobby, 1 in
// the game, 2 spectating, 3 ready.
struct LobbyStatus {
    static constexpr int kInLobby = 0;
    static constexpr int kInGame = 1;
    static constexpr int kSpectating = 2;
    static constexpr int kReady = 3;

    static Pallidor::Common::GenericPacket packet(int state, const std::wstring& playerName) {
        Pallidor::Common::GenericPacket packet;
        packet.type = Pallidor::Common::eGenericPacketStatus;
        packet.sourceId = 0;
        packet.targetId = state;
        packet.includeSender = false;
        packet.text = playerName;
        return packet;
    }
};
