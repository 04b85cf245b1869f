#pragma once
#include <cstdint>
#include <string>

namespace Pallidor::Common {
// The value of the player list (message 15). stateFlags and health are the
// server's own tracking and never travel.
// Health is counted on the characters' own scale (the shipped player's
// "health" of 100), so the server's decision is the value the client shows
// and the weapons' and foods' amounts mean the same on both sides.
constexpr float kFullHealth = 100.0f;

struct PlayerStatusPacket {
    std::wstring playerName = L"Unknown";
    uint8_t lobbyState = 0;  // 0 lobby, 1 in game, 2 spectating, 3 ready
    uint64_t reserved = 0;
    int32_t stateFlags = 0;
    float health = kFullHealth;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& lobbyState& playerName& reserved;
    }
};
}
