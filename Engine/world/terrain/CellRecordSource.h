#pragma once
#include <cstdint>
#include <vector>

#include "network/common/CellKey.h"

// One recorded voxel edit as the server keeps it: cell-local grid point, then
// the voxel's four bytes. The coordinates arrive from the network as bytes.
struct CellBlockChange {
    std::uint8_t x = 0, y = 0, z = 0;
    std::uint8_t deltaX = 0, deltaY = 0, deltaZ = 0;
    std::uint8_t material = 0;
};

// One object the server stored for a cell.
struct CellObjectRecord {
    cellKey key = 0;
    std::uint32_t typeId = 0;
    double placementKey = 0.0;
    double position[3] = {0.0, 0.0, 0.0};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale = 1.0f;
    std::uint8_t placedByGenerator = 0;
};

// The network client's per-cell records, read by cell building on build
// tasks (the implementation guards its maps itself).
class CellRecordSource {
public:
    virtual ~CellRecordSource() = default;
    // True when the client holds an entry for the key.
    virtual bool getBlockChanges(cellKey key, std::vector<CellBlockChange>& out) = 0;
    virtual bool getAddedGameObjects(cellKey key, std::vector<CellObjectRecord>& out) = 0;
};
