#pragma once
#include <memory>
#include <vector>

#include "world/terrain/VoxelChange.h"
#include "world/terrain/VoxelChunk.h"

class Cell;
class CellLookup;
class TerrainNetwork;
class VoxelEditHooks;
struct CellBuildContext;

// The terrain's chunk operations: copy a box out of the loaded cells, write an
// edited box back, pack it sparse for the network and unpack a received one.
// Owns the chunks handed out to scripts until they are applied with the free
// flag. Main thread only.
class VoxelChunkEditor {
public:
    // network: where local edits are sent (null: nowhere); foliage: materials
    // and shared random for the foliage of placed voxels (may be null).
    VoxelChunkEditor(CellLookup& cells, TerrainNetwork* network, VoxelEditHooks* hooks,
                     const CellBuildContext* foliage);
    ~VoxelChunkEditor();
    VoxelChunkEditor(const VoxelChunkEditor&) = delete;
    VoxelChunkEditor& operator=(const VoxelChunkEditor&) = delete;

    // Script entry: each component truncated to an int. Null for a refused box.
    VoxelChunk* getVoxelChunk(const double size[3], const double origin[3], const double baseCell[3]);
    // A new dense chunk kept in the chunk list; null (logged) when the sizes are
    // below 1, the box holds more voxels than the sparse index can address, or
    // the origin or base cell lies far outside the world.
    VoxelChunk* copyVoxelChunk(int sizeX, int sizeY, int sizeZ, int originX, int originY, int originZ, int baseX,
                               int baseY, int baseZ);
    // Script entry: apply with an empty change list, send and free.
    bool applyFullVoxelChunk(VoxelChunk* chunk);
    // The block edit: one material written into the box of `size` voxels
    // from the world voxel position `at` (floored), each vertex at its
    // voxel's centre, applied and sent like any edit. False for a position
    // below the world or off the numbers, or a box getVoxelChunk refuses.
    bool fillBox(const double at[3], const double size[3], int material);
    // With free set the chunk must be one of ours (checked before it is
    // touched, so a chunk applied twice is refused, not freed twice).
    bool applyVoxelChunk(VoxelChunk* chunk, VoxelChangeList& changes, bool freeChunk, bool send);
    // A sparse chunk from the network: never sent again, no item drops.
    bool applyReceivedVoxelChunk(const VoxelChunk& sparse);
    // The sparse form of a dense chunk (x outermost, z innermost); false for a
    // box the 16-bit index cannot address.
    static bool packVoxelChunk(const VoxelChunk& dense, VoxelChunk& sparse);
    // A dense chunk from a sparse one; entries at or past the volume are dropped.
    static bool unpackVoxelChunk(const VoxelChunk& sparse, VoxelChunk& dense);

    bool ownsChunk(const VoxelChunk* chunk) const;
    std::size_t chunkCount() const { return chunks.size(); }

private:
    void writeChunk(const VoxelChunk& chunk, VoxelChangeList& changes, bool send);

    CellLookup& cells;
    TerrainNetwork* network;
    VoxelEditHooks* hooks;
    const CellBuildContext* foliage;
    std::vector<std::unique_ptr<VoxelChunk>> chunks;
    std::vector<Cell*> touched;  // scratch
};
