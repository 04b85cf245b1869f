#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "network/common/CellKey.h"
#include "network/common/VoxelBox.h"
#include "network/common/VoxelChunkPacket.h"
#include "core/ScriptLink.h"
#include "world/terrain/VoxelWrapper.h"

// A box of voxels in transfer form. Dense: sizeX*sizeY*sizeZ wrappers in
// linear-index order, the field being the modified flag. Sparse: only the
// modified voxels, the field being the linear index.
class VoxelChunk {
public:
    // The 16-bit index of the sparse form addresses at most this many voxels.
    static constexpr std::int64_t kMaxVoxels = 65536;
    static constexpr int kMaxTouchedCells = VoxelBox::kMaxTouchedCells;
    using TouchedCells = VoxelBox::TouchedCells;

    VoxelChunk() = default;
    virtual ~VoxelChunk() = default;

    // Sizes of at least 1 whose box the sparse index can address.
    static bool isValidBox(std::int64_t sizeX, std::int64_t sizeY, std::int64_t sizeZ);
    // Origins far outside any cell would overflow the cell-local arithmetic.
    static constexpr std::int32_t kMaxOrigin = 1 << 24;
    static bool isValidOrigin(std::int64_t x, std::int64_t y, std::int64_t z) {
        return x >= -kMaxOrigin && x <= kMaxOrigin && y >= -kMaxOrigin && y <= kMaxOrigin && z >= -kMaxOrigin &&
               z <= kMaxOrigin;
    }
    // A box and origin that every writer can index safely.
    bool hasValidBox() const { return isValidBox(sizeX, sizeY, sizeZ) && isValidOrigin(originX, originY, originZ); }
    std::int64_t volume() const { return std::int64_t(sizeX) * sizeY * sizeZ; }
    VoxelBox box() const { return {originX, originY, originZ, sizeX, sizeY, sizeZ}; }
    // Linear index: y fastest, then x, then z.
    int linearIndex(int x, int y, int z) const { return int(box().linearIndex(x, y, z)); }
    bool contains(int x, int y, int z) const { return box().contains(x, y, z); }

    // Out-of-box requests (scripts pass any numbers) get a detached scratch
    // wrapper, zeroed on each such call, so they can neither read nor write
    // outside the list.
    VoxelWrapper& getVoxel(int x, int y, int z);
    VoxelWrapper& getVoxelAt(int index);

    // The cells whose grids hold voxels of the box (VoxelBox's order);
    // returns how many entries of cells were filled.
    int getTouchedCells(TouchedCells& cells) const { return box().touchedCells(CellCoord::fromKey(baseKey), cells); }
    void getTouchedCells(int& count, TouchedCells& cells) const { count = getTouchedCells(cells); }

    // The sparse form as message 16 carries it, and back. The packet's
    // numbers are taken as they stand: whoever applies the chunk checks them.
    Pallidor::Common::VoxelChunkPacket toPacket() const;
    static VoxelChunk fromPacket(const Pallidor::Common::VoxelChunkPacket& packet);

    std::vector<VoxelWrapper> voxels;
    std::int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    std::int32_t originX = 0, originY = 0, originZ = 0;
    cellKey baseKey = 0;
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

private:
    VoxelWrapper outside;
};
