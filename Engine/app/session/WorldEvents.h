#pragma once
#include "network/common/GenericPacket.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What happened in the running world since the seat last drained it, for
// the seat to show: one record a frame, in arrival order within each list.
struct WorldEvents {
    // Lines other players and the server sent (the seat may chime).
    std::vector<std::wstring> receivedChat;
    // Lines the world tells (relayed chat, a match's winner, operator
    // changes), after the received ones.
    std::vector<std::wstring> toldChat;
    // Commands another player's client relayed, for the seat's console.
    std::vector<Pallidor::Common::GenericPacket> relayedCommands;
    struct MatchEnd {
        std::wstring line;
        // The seat was in the world and in front: the world stopped aiming
        // and building, the winner's line is for the screen.
        bool inWorld = false;
    };
    std::optional<MatchEnd> matchEnd;
    // The server gave (true) or took (false) this player's operator rights.
    std::optional<bool> operatorRights;
    // The lobby is to enter the match.
    bool matchStart = false;
    // Kills the local player made.
    int32_t kills = 0;
    bool playerListChanged = false;

    bool empty() const {
        return receivedChat.empty() && toldChat.empty() && relayedCommands.empty() && !matchEnd && !operatorRights &&
               !matchStart && kills == 0 && !playerListChanged;
    }
};
