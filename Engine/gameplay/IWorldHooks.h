#pragma once
#include "network/common/GenericPacket.h"
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

class GameObject;

// What objects ask of the running world that holds them: the network ids
// and type ids its client knows, a packet sent through it, the terrain
// under the player and the drops of a broken object. The playing session
// implements it.
class IWorldHooks {
public:
    virtual ~IWorldHooks() = default;
    // Network: -1 for an unknown character or name; false without a client.
    virtual int32_t ownNetworkId() const = 0;
    virtual int32_t networkIdOf(const GameObject* character) const = 0;
    virtual int32_t typeIdOf(const std::wstring& objectName) const = 0;
    virtual bool sendGenericPacket(const Pallidor::Common::GenericPacket& packet) = 0;
    virtual bool terrainHasPlayerCell() const = 0;
    // The voxel material under a point, 0 for none.
    virtual uint8_t materialBelow(const glm::dvec3& point) const = 0;
    // At the aiming hit: the player's swing broke the object it aims at.
    virtual void spawnDrops(GameObject* object) = 0;
};
