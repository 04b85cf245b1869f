#pragma once
#include "network/common/GenericPacket.h"
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

class GameObject;
class CaldrithFunction;

// What objects ask of the playing state that runs them: its match, chat,
// overlay, crafting and death sequence, its network client, the input and
// the terrain under the player. The playing state implements it.
class IPlayingHooks {
public:
    virtual ~IPlayingHooks() = default;
    virtual bool matchEnded() const = 0;
    virtual void pushChat(const std::wstring& line) = 0;
    virtual void flashDamageOverlay(float strength, float seconds) = 0;
    virtual bool craftInProgress() const = 0;
    virtual void cancelCraft() = 0;
    virtual void dropInventoryOnDeath() = 0;
    virtual void startDeathSequence() = 0;
    // The third-person camera becomes the current one (the player's death).
    virtual void switchToThirdPerson() = 0;
    virtual bool freeCameraActive() const = 0;
    virtual bool canToolAffectObject(GameObject* tool, GameObject* target) = 0;
    virtual void spawnDrops(GameObject* object) = 0;
    virtual void callPlaceableFunction(CaldrithFunction* function, GameObject* item) = 0;

    // Network: -1 for an unknown character or name; false without a client.
    virtual int32_t ownNetworkId() const = 0;
    virtual int32_t networkIdOf(const GameObject* character) const = 0;
    virtual int32_t typeIdOf(const std::wstring& objectName) const = 0;
    virtual bool sendGenericPacket(const Pallidor::Common::GenericPacket& packet) = 0;

    // The sprint key's state in the current input system (0 up, 1 pressed,
    // 2 held, 3 released).
    virtual int sprintKeyState() const = 0;
    virtual bool terrainHasPlayerCell() const = 0;
    // The voxel material under a point, 0 for none.
    virtual uint8_t materialBelow(const glm::dvec3& point) const = 0;
};
