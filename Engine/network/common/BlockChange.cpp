/*
 * Packs a voxel's x, y and z into separate bit ranges, so distinct places hash from distinct keys.
 */
#include "network/common/BlockChange.h"

#include <functional>

namespace Pallidor::Common {
uint64_t BlockChange::key() const {
    return (uint64_t(x) << 40) + (uint64_t(y) << 20) + uint64_t(z);
}

size_t BlockChangeHash::operator()(const BlockChange& change) const {
    return std::hash<uint64_t>{}(change.key());
}
}
