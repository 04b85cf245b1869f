/*
 * Answers a list of voxel changes with effects. One pass queues mining emitters at each removed
 * voxel, the other spawns drops and then plays a single removal sound for the whole list. Both
 * skip changes that are not removals and look the old material up in the object system to find
 * what it yields.
 */
#include "app/session/TerrainEditHooks.h"
#include "core/DebugOutput.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/PlaceableMaterial.h"
#include "world/generation/Material.h"

namespace {

// Replacement and placement do not count: 3 to 0 is a removal, 3 to 5 and 0 to 5 are not.
bool removed(const VoxelChange& change) {
    return change.before != 0 && change.after == 0;
}

}  // namespace

void TerrainEditHooks::spawnMiningEmitters(const VoxelChangeList& changes) {
    GameObjectSystem* objects = world.objects ? world.objects() : nullptr;
    IParticleEffects* particles = world.particles ? world.particles() : nullptr;
    if (!particles)
        return;
    for (const VoxelChange& change : changes) {
        if (!removed(change))
            continue;
        const glm::dvec3 at(change.x, change.y, change.z);
        // A missing object system or carrier does not end the pass, as it does in onVoxelsRemoved:
        // the default emitter is still queued.
        const auto* carrier =
            objects ? dynamic_cast<const PlaceableObject*>(objects->findPlaceableMaterialByMaterial(change.before))
                    : nullptr;
        const std::wstring own = carrier ? carrier->getMiningEmitter() : std::wstring();
        particles->queueEmitter(own.empty() ? kDefaultMiningEmitter : own, at);
        if (carrier && !carrier->getMiningEmitterAlt().empty())
            particles->queueEmitter(carrier->getMiningEmitterAlt(), at);
    }
}

void TerrainEditHooks::onVoxelsRemoved(const VoxelChangeList& changes) {
    GameObjectSystem* objects = world.objects ? world.objects() : nullptr;
    if (!objects)
        return;
    const glm::dvec3 hit = world.hitPosition ? world.hitPosition() : glm::dvec3(0.0);
    PlaceableMaterial* loudest = nullptr;
    int32_t loudestPriority = 0;
    for (const VoxelChange& change : changes) {
        if (!removed(change))
            continue;
        auto* carrier = dynamic_cast<PlaceableMaterial*>(objects->findPlaceableMaterialByMaterial(change.before));
        if (!carrier)
            continue;
        if (world.spawnDrops)
            world.spawnDrops(carrier, hit);
        const int32_t priority = carrier->material ? carrier->material->quality : 0;
        // The first carrier is taken whatever its quality, and a tie keeps the earlier one:
        // qualities 2, 5, 5 choose the second.
        if (!loudest || priority > loudestPriority) {
            loudest = carrier;
            loudestPriority = priority;
        }
    }
    if (!loudest)
        return;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo, L"Removed: %s\n",
                                                     loudest->name.c_str());
    loudest->playRemovalSound(true);
}
