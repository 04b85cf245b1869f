#pragma once
#include <cstdint>

#include "network/common/CellChangeMaps.h"

// The network client's per-cell records, read by cell building on build
// tasks (the implementation guards its maps itself).
class CellRecordSource {
public:
    virtual ~CellRecordSource() = default;
    // True when the client holds an entry for the key.
    virtual bool getBlockChanges(std::uint64_t cellKey, Pallidor::Common::BlockChangeSet& out) const = 0;
    virtual bool getAddedGameObjects(std::uint64_t cellKey, Pallidor::Common::AddedObjectSet& out) const = 0;
};
