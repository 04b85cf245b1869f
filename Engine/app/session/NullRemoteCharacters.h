/*
 * Stores what a remote player's updates say and hands it back, without moving or drawing anything.
 * The factory ignores the packet it is given and makes a blank marker, so position, name and gear
 * have to be set on it afterwards by the caller.
 */
#pragma once
#include "app/session/IRemoteCharacter.h"

// A remote player without a character model: a marker that keeps what the
// updates say (the world view draws it as a wisp at its position).
class NullRemoteCharacter : public IRemoteCharacter {
public:
    void setPosition(const Pallidor::Common::Vector3d& p) override { position = p; }
    Pallidor::Common::Vector3d getPosition() const override { return position; }
    void setMotion(const Pallidor::Common::Vector3d& m) override { motion = m; }
    void setYaw(float y) override { yaw = y; }
    void setFlags(int32_t f) override { flags = f; }
    int32_t getFlags() const override { return flags; }
    void setPlayerState(uint8_t s) override { playerState = s; }
    void applyGearState(const CharacterGearState& g) override { gear = g; }
    const CharacterGearState& getGearState() const override { return gear; }
    // One way: no method here turns a wisp back into a body.
    void becomeWisp() override { wisp = true; }
    bool isWisp() const override { return wisp; }
    void setDisplayName(const std::wstring& n) override { name = n; }
    const std::wstring& getDisplayName() const override { return name; }
    // Just a note that the player left; the marker itself lives until its owner frees it.
    void despawn() override { spawned = false; }

    Pallidor::Common::Vector3d position, motion;
    float yaw = 0.0f;
    int32_t flags = 0;
    uint8_t playerState = 0;
    CharacterGearState gear;
    bool wisp = false;
    bool spawned = true;
    std::wstring name;
};

class NullRemoteCharacterFactory : public IRemoteCharacterFactory {
public:
    std::unique_ptr<IRemoteCharacter> create(const Pallidor::Common::UDPPlayerUpdatePacket&) override {
        return std::make_unique<NullRemoteCharacter>();
    }
};
