#pragma once
#include "app/session/IRemoteCharacter.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The other players of the session, by network id: their bodies, moved
// from the relayed player updates and by dead reckoning between them, their
// kill counts and the inventory ids of their last update. Main thread only.
class GameObject;

class RemotePlayers {
public:
    static constexpr int32_t kServerId = 9999;
    static constexpr int32_t kStatusDead = 2;
    static constexpr int32_t kStatusSpectating = 32;

    struct Entry {
        std::unique_ptr<IRemoteCharacter> character;
        Pallidor::Common::Vector3d lastPosition;
        float direction[3] = {0.0f, 0.0f, 0.0f};
        float lastDelta[3] = {0.0f, 0.0f, 0.0f};
        float speed = 0.0f;
        double lastUpdate = 0.0;
        int32_t kills = 0;
        std::vector<uint32_t> inventoryIds;
    };
    // The name shown for a network id ("Unknown Player" when absent).
    using NameLookup = std::function<std::wstring(int32_t id)>;

    explicit RemotePlayers(IRemoteCharacterFactory& factory) : factory(&factory) {}
    void setFactory(IRemoteCharacterFactory& f) { factory = &f; }

    // One update at time `now` (seconds). A new id gets its body; false when
    // none could be made (the update is dropped).
    bool apply(const Pallidor::Common::UDPPlayerUpdatePacket& update, double now, const NameLookup& names);
    // Moves every player that has a speed along its last direction.
    void extrapolate(double now);
    // The player left: its body despawns and the entry goes.
    void remove(int32_t id);
    // Every body despawns (a world starts or is entered).
    void clear();

    Entry* find(int32_t id);
    // The id whose body is that character, or -1.
    int32_t findId(const IRemoteCharacter* character) const;
    // The id whose game character is that object (a body the aim or a
    // swing found), or -1.
    int32_t findIdOfObject(const GameObject* object) const;
    size_t size() const { return players.size(); }
    const std::unordered_map<int32_t, Entry>& entries() const { return players; }

private:
    IRemoteCharacterFactory* factory;
    std::unordered_map<int32_t, Entry> players{16};
};
