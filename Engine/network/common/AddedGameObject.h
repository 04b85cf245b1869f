#pragma once
#include "network/common/RecordVectors.h"
#include <cstddef>
#include <cstdint>

namespace Pallidor::Common {
// One object placed in (or removed from) the world. Two records are the same
// object when type id and placement key agree, wherever they stand.
struct AddedGameObject {
    uint64_t cellKey = 0;
    int32_t typeId = 0;  // portability map number
    double placementKey = 0.0;
    Vector3d position;
    Quaternion4f rotation;
    float scale = 1.0f;
    bool fromGeneration = false;  // placed by the cell's generation: stored, not relayed

    // A record a peer may store: finite numbers (a NaN key never matches, so
    // it could never be removed) and a cell key inside the world's axes.
    bool isUsable() const;

    // placementKey compared as a double, so NaN keys never match.
    bool operator==(const AddedGameObject& other) const {
        return placementKey == other.placementKey && typeId == other.typeId;
    }

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& cellKey& typeId& placementKey& position.x& position.y& position.z;
        ar& rotation.x& rotation.y& rotation.z& rotation.w& scale& fromGeneration;
    }
};

// Hashes exactly what equality compares, so equal records always meet in a
// set (a hash of the position would let one set hold two equal records).
struct AddedGameObjectHash {
    size_t operator()(const AddedGameObject& object) const;
};
}
