#pragma once
#include "network/common/RecordVectors.h"
#include <string>

namespace Pallidor::Common {
// Message 4 and one entry of the host's player store. The player file keeps
// the same fields in another order (ClientDataStore).
struct ClientSaveData {
    std::wstring playerName;
    Vector3d position;
    float lookPitch = 0.0f;
    float lookYaw = 0.0f;

    bool operator==(const ClientSaveData&) const = default;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& playerName& position.x& position.y& position.z& lookPitch& lookYaw;
    }
};
}
