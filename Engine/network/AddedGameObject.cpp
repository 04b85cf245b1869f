/*
 * Hashes an object by type id and placement key; the multiplication spreads small ids into the
 * high bits before the XOR.
 */
#include "network/AddedGameObject.h"

#include <bit>
#include <functional>

namespace Pallidor::Common {
size_t AddedGameObjectHash::operator()(const AddedGameObject& object) const
{
    double key = object.placementKey == 0.0 ? 0.0 : object.placementKey; // -0 equals +0
    uint64_t bits = std::bit_cast<uint64_t>(key);
    return std::hash<uint64_t>{}(bits ^ (uint64_t(uint32_t(object.typeId)) * 0x9E3779B97F4A7C15ull));
}
}
