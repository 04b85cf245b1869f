#pragma once
#include "world/terrain/VoxelChange.h"

// Where an applied edit goes besides the cells and the server: the playing
// state's handlers. Called on the main thread.
class VoxelEditHooks {
public:
    virtual ~VoxelEditHooks() = default;
    virtual void spawnMiningEmitters(const VoxelChangeList& changes) = 0;
    // Local edits only: removed voxels become item drops.
    virtual void onVoxelsRemoved(const VoxelChangeList& changes) = 0;
};
