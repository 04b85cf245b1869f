#pragma once
#include "network/common/CharacterGearState.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include <cstdint>
#include <memory>
#include <string>

class Character;

// Another player's body in this client's world, as the player updates move
// it. The game objects provide the walking character; without them the
// null characters stand in (a wisp marker at the player's position).
class IRemoteCharacter {
public:
    virtual ~IRemoteCharacter() = default;
    virtual void setPosition(const Pallidor::Common::Vector3d& position) = 0;
    virtual Pallidor::Common::Vector3d getPosition() const = 0;
    virtual void setMotion(const Pallidor::Common::Vector3d& motion) = 0;
    // About the vertical axis; the pitch does not turn the body.
    virtual void setYaw(float yaw) = 0;
    virtual void setFlags(int32_t flags) = 0;
    virtual int32_t getFlags() const = 0;
    virtual void setPlayerState(uint8_t state) = 0;
    virtual void applyGearState(const CharacterGearState& gear) = 0;
    virtual const CharacterGearState& getGearState() const = 0;
    virtual void becomeWisp() = 0;
    virtual bool isWisp() const = 0;
    virtual void setDisplayName(const std::wstring& name) = 0;
    virtual const std::wstring& getDisplayName() const = 0;
    // Leaves the world (the player left or the world starts again).
    virtual void despawn() = 0;
    // True while a model of its own is drawn for it (no marker needed).
    virtual bool drawsModel() const { return false; }
    // The game's character behind the body, for damage, hits and actions;
    // null where only a marker stands.
    virtual Character* gameCharacter() const { return nullptr; }
};

// Makes the body of a player seen for the first time; null when it cannot
// (the template is missing: the next update tries again).
class IRemoteCharacterFactory {
public:
    virtual ~IRemoteCharacterFactory() = default;
    virtual std::unique_ptr<IRemoteCharacter> create(const Pallidor::Common::UDPPlayerUpdatePacket& first) = 0;
};
