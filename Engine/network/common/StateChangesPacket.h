#pragma once
#include <cstdint>
#include <vector>

namespace Pallidor::Common {
// Message 5: one player's state change bytes; the first is its animation state.
struct StateChangesPacket {
    int32_t playerId = 0;
    std::vector<uint8_t> changes;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& playerId& changes;
    }
};
}
