/*
 * Keeps one entry per player id, holding the body and the last received position and time. The
 * first update for an id creates the body; later ones measure direction and speed from the change
 * in position, and extrapolate uses these to move the body between updates. Removal despawns the
 * body before dropping its entry, since destroying the wrapper alone would leave the character in
 * the world.
 */
#include "app/session/RemotePlayers.h"
#include "gameplay/Character.h"
#include <cmath>

using Pallidor::Common::UDPPlayerUpdatePacket;
using Pallidor::Common::Vector3d;

// False means that no body could be made; nothing is stored then, so the player's next update
// tries again. The time must come from the same clock, in seconds, as the one given to
// extrapolate.
bool RemotePlayers::apply(const UDPPlayerUpdatePacket& update, double now, const NameLookup& names) {
    auto it = players.find(update.playerId);
    if (it == players.end()) {
        std::unique_ptr<IRemoteCharacter> body = factory->create(update);
        if (!body)
            return false;
        // The factory gives it the identity rotation; the next update turns it.
        body->setPosition(update.position);
        // The server's own id never goes through the lookup. Without a lookup, or with an empty
        // answer, the name becomes the placeholder below.
        std::wstring name = update.playerId == kServerId ? L"SERVER" : names ? names(update.playerId) : L"";
        body->setDisplayName(name.empty() ? L"Unknown Player" : name);
        body->applyGearState(update.gear);
        body->setFlags(update.stateFlags);
        if (update.stateFlags == kStatusDead || update.stateFlags == kStatusSpectating)
            body->becomeWisp();
        Entry entry;
        entry.character = std::move(body);
        entry.lastPosition = update.position;
        entry.lastUpdate = now;
        entry.inventoryIds = update.inventoryIds;
        players.emplace(update.playerId, std::move(entry));
        return true;
    }
    Entry& e = it->second;
    IRemoteCharacter& body = *e.character;
    // The body still holds the previous update's flags here, so the change to a wisp happens on
    // the step into death and not again with each packet that repeats it.
    if (update.stateFlags == kStatusDead && body.getFlags() != kStatusDead)
        body.becomeWisp();
    e.inventoryIds = update.inventoryIds;
    if (!(update.gear == body.getGearState()))
        body.applyGearState(update.gear);

    // Measured from the last received position, not from where extrapolation has put the body, so
    // guessed movement never enters the speed.
    const float d[3] = {float(update.position.x - e.lastPosition.x), float(update.position.y - e.lastPosition.y),
                        float(update.position.z - e.lastPosition.z)};
    const bool moved = std::fabs(d[0]) > 1e-6f || std::fabs(d[1]) > 1e-6f || std::fabs(d[2]) > 1e-6f;
    const double elapsed = now - e.lastUpdate;
    if (!moved) {
        // Zero speed makes extrapolate skip this player, who then stays at the received position.
        e.speed = 0.0f;
        e.direction[0] = e.direction[1] = e.direction[2] = 0.0f;
    } else {
        // A move of (3, 0, 4) within 0.1 s has length 5, direction (0.6, 0, 0.8) and speed 50. The
        // length cannot be zero in this branch.
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i) {
            e.direction[i] = d[i] / length;
            e.lastDelta[i] = d[i];
        }
        // Two updates handled in one frame have no time between them: the
        // speed measured before stands (a division would make it infinite).
        if (elapsed > 0.0)
            e.speed = static_cast<float>(length / elapsed);
    }
    // Replaced only now, because the measurements above need the old time and position.
    e.lastUpdate = now;
    e.lastPosition = update.position;
    body.setPosition(update.position);
    body.setMotion(update.moveDirection);
    body.setYaw(update.lookYaw);
    body.setFlags(update.stateFlags);
    if (!update.animationState.empty())
        body.setPlayerState(update.animationState.front());
    return true;
}

void RemotePlayers::extrapolate(double now) {
    for (auto& [id, e] : players) {
        if (e.speed == 0.0f || !e.character)
            continue;
        // Counted from the last update on every call, so steps do not add up: at speed 50 and 0.05
        // s after the update the body is 2.5 units ahead, however many frames ran between.
        const double step = double(e.speed) * (now - e.lastUpdate);
        e.character->setPosition(Vector3d{e.lastPosition.x + e.direction[0] * step,
                                          e.lastPosition.y + e.direction[1] * step,
                                          e.lastPosition.z + e.direction[2] * step});
    }
}

void RemotePlayers::remove(int32_t id) {
    auto it = players.find(id);
    if (it == players.end())
        return;
    if (it->second.character)
        it->second.character->despawn();
    players.erase(it);
}

void RemotePlayers::clear() {
    for (auto& [id, e] : players)
        if (e.character)
            e.character->despawn();
    players.clear();
}

RemotePlayers::Entry* RemotePlayers::find(int32_t id) {
    auto it = players.find(id);
    return it == players.end() ? nullptr : &it->second;
}

int32_t RemotePlayers::findId(const IRemoteCharacter* character) const {
    for (const auto& [id, e] : players)
        if (e.character.get() == character)
            return id;
    return -1;
}

// Matches by address and gives -1 for null or an unknown object. A despawned body reports no
// character and is passed over.
int32_t RemotePlayers::findIdOfObject(const GameObject* object) const {
    if (!object)
        return -1;
    for (const auto& [id, e] : players)
        if (const Character* body = e.character ? e.character->gameCharacter() : nullptr;
            body && static_cast<const GameObject*>(body) == object)
            return id;
    return -1;
}
