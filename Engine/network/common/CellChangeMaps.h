#pragma once
#include "network/common/AddedGameObject.h"
#include "network/common/BlockChange.h"
#include "network/common/PlayerStatusPacket.h"
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Pallidor::Common {
// The containers that travel in bodies and live in the world record. Their
// archive form is the codec's container form; element order carries no
// meaning.
using BlockChangeSet = std::unordered_set<BlockChange, BlockChangeHash>;
using AddedObjectSet = std::unordered_set<AddedGameObject, AddedGameObjectHash>;
using CellBlockChanges = std::unordered_map<uint64_t, BlockChangeSet>;    // cellKey -> changes
using CellAddedObjects = std::unordered_map<uint64_t, AddedObjectSet>;    // cellKey -> objects
using PortabilityMap = std::unordered_map<std::wstring, uint32_t>;        // message 6
using PlayerStatusMap = std::unordered_map<int32_t, PlayerStatusPacket>;  // message 15
using CellKeyList = std::vector<uint64_t>;                                // message 9 request
// Message 9 reply: BinaryArchive::toBytes(CellBlockChanges, CellAddedObjects).
}
