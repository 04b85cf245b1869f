#pragma once
#include "world/terrain/VoxelChange.h"

class VoxelChunk;

// Where an applied edit goes besides the cells: the network client and the
// playing state's handlers. Called on the main thread.
class VoxelEditHooks {
public:
    virtual ~VoxelEditHooks() = default;
    // The sparse form of a local edit, for the server.
    virtual void sendVoxelChunk(const VoxelChunk& sparse) = 0;
    virtual void spawnMiningEmitters(const VoxelChangeList& changes) = 0;
    // Local edits only: removed voxels become item drops.
    virtual void onVoxelsRemoved(const VoxelChangeList& changes) = 0;
};
