#pragma once
#include "world/terrain/VoxelEditHooks.h"
#include <functional>
#include <glm/vec3.hpp>

class GameObject;
class GameObjectSystem;
class IParticleEffects;

// The playing state's side of an applied voxel edit: dust where voxels were
// dug out (every edit, local or received) and, for this client's own edits,
// the drops of the dug materials and the removal sound of the most valued
// one. Each answer is asked when an edit comes, so the hooks outlive the
// worlds they serve; an unset answer means none.
class TerrainEditHooks : public VoxelEditHooks {
public:
    static constexpr const wchar_t* kDefaultMiningEmitter = L"Mining Emitter";

    struct World {
        std::function<GameObjectSystem*()> objects;
        std::function<IParticleEffects*()> particles;
        // Where the drops of a dug block appear: the aiming hit.
        std::function<glm::dvec3()> hitPosition;
        // The drops of one removed voxel's material (survival only).
        std::function<void(GameObject* materialTemplate, const glm::dvec3& at)> spawnDrops;
    };

    explicit TerrainEditHooks(World world) : world(std::move(world)) {}

    void spawnMiningEmitters(const VoxelChangeList& changes) override;
    void onVoxelsRemoved(const VoxelChangeList& changes) override;

private:
    World world;
};
