/*
 * Gathers one player's movement, look, animation, inventory and gear, and archives them in one
 * fixed order.
 */
#pragma once
#include "network/common/CharacterGearState.h"
#include "network/common/RecordVectors.h"
#include <cstdint>
#include <vector>

namespace Pallidor::Common {
// The whole payload of one UDP datagram, both ways (no MessageHeader).
struct UDPPlayerUpdatePacket {
    int32_t playerId = 0;
    Vector3d position;
    Vector3d moveDirection;
    float lookPitch = 0.0f;
    float lookYaw = 0.0f;
    int32_t stateFlags = 0;
    // The two vectors make the encoded size vary; an update over 512 bytes is not sent.
    std::vector<uint8_t> animationState;
    std::vector<uint32_t> inventoryIds;
    CharacterGearState gear;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& playerId& position.x& position.y& position.z& lookPitch& lookYaw& stateFlags;
        ar& animationState& inventoryIds& gear;
        // Written last although declared second; both ends must keep this order.
        ar& moveDirection.x& moveDirection.y& moveDirection.z;
    }
};
}
