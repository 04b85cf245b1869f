#pragma once
#include "app/session/IRemoteCharacter.h"

class Character;
class GameObjectSystem;

// Another player's body as a character of the game objects: the updates
// place it (its controller does not pull it down) and pick its model, look
// and animation state. The object system owns the character; despawn takes
// it out of the world and deletes it.
class RemoteCharacter : public IRemoteCharacter {
public:
    RemoteCharacter(GameObjectSystem& objects, Character& body) : objects(objects), body(&body) {}

    void setPosition(const Pallidor::Common::Vector3d& position) override;
    Pallidor::Common::Vector3d getPosition() const override;
    void setMotion(const Pallidor::Common::Vector3d& motion) override;
    void setYaw(float yaw) override;
    void setFlags(int32_t flags) override;
    int32_t getFlags() const override;
    void setPlayerState(uint8_t state) override;
    void applyGearState(const CharacterGearState& gear) override;
    const CharacterGearState& getGearState() const override;
    void becomeWisp() override;
    bool isWisp() const override;
    void setDisplayName(const std::wstring& name) override;
    const std::wstring& getDisplayName() const override;
    void despawn() override;
    bool drawsModel() const override;
    Character* gameCharacter() const override { return body; }

    // Null once despawned.
    Character* character() const { return body; }

private:
    GameObjectSystem& objects;
    Character* body;
    // What a despawned body still answers.
    CharacterGearState noGear;
    std::wstring noName;
};
