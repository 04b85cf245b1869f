#pragma once
#include "app/session/IRemoteCharacter.h"

class GameObjectSystem;

// Makes remote players' bodies from the object template kTemplate: a
// character spawned where the first update puts it, standing in its idle
// animation, kept up by the updates rather than by gravity.
class RemoteCharacterFactory : public IRemoteCharacterFactory {
public:
    static constexpr const wchar_t* kTemplate = L"Seedling Male";

    explicit RemoteCharacterFactory(GameObjectSystem& objects) : objects(objects) {}
    // Null when the template is missing or is no character.
    std::unique_ptr<IRemoteCharacter> create(const Pallidor::Common::UDPPlayerUpdatePacket& first) override;

private:
    GameObjectSystem& objects;
};
