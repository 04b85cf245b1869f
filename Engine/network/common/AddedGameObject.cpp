/*
 * Vets a placed-object record before it is stored and hashes it by type id and placement key, the
 * two fields equality compares.
 */
#include "network/common/AddedGameObject.h"

#include "network/common/CellKey.h"

#include <bit>
#include <cmath>
#include <functional>

namespace Pallidor::Common {
bool AddedGameObject::isUsable() const {
    const double values[] = {placementKey, position.x, position.y, position.z, rotation.x,
                             rotation.y,   rotation.z, rotation.w, scale};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return isValidCellKey(cellKey);
}

size_t AddedGameObjectHash::operator()(const AddedGameObject& object) const {
    // The two zeros differ in their sign bit, so hashing the raw bits would let equal records miss
    // each other.
    double key = object.placementKey == 0.0 ? 0.0 : object.placementKey;  // -0 equals +0
    uint64_t bits = std::bit_cast<uint64_t>(key);
    return std::hash<uint64_t>{}(bits ^ (uint64_t(uint32_t(object.typeId)) * 0x9E3779B97F4A7C15ull));
}
}
