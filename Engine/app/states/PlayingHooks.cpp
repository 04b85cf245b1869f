#include "app/states/PlayingHooks.h"
#include "app/states/GameStatePlaying.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/Player.h"
#include "network/client/Vessan.h"
#include "world/terrain/Terrain.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <stdexcept>

namespace {
constexpr int kShiftKey = 16;
}

bool PlayingHooks::matchEnded() const {
    return state.isMatchEnded();
}

void PlayingHooks::pushChat(const std::wstring& line) {
    state.pushChatLine(line);
}

void PlayingHooks::flashDamageOverlay(float strength, float seconds) {
    state.getHud().flashDamageOverlay(strength, seconds);
}

bool PlayingHooks::craftInProgress() const {
    return state.getCrafting().inProgress();
}

void PlayingHooks::cancelCraft() {
    state.getCrafting().cancel();
}

void PlayingHooks::dropInventoryOnDeath() {
    state.dropInventoryOnDeath();
}

void PlayingHooks::startDeathSequence() {
    state.deathSequence();
}

bool PlayingHooks::canToolAffectObject(GameObject*, GameObject* target) {
    // The tool is the local player's equipped item, which the rule reads.
    return target && state.getHands().canToolAffectObject(target);
}

void PlayingHooks::spawnDrops(GameObject* object) {
    if (PlayingSession* session = state.getSession())
        state.spawnDrops(object, session->getPhysicsWorld().hitPoint);
}

void PlayingHooks::callPlaceableFunction(CaldrithFunction* function, GameObject* item) {
    if (IScriptHost* scripts = EngineGlobals::getInstance()->scriptingEngine; scripts && function && item)
        scripts->callPlaceableFunction(item, function);
}

int32_t PlayingHooks::ownNetworkId() const {
    PlayingSession* session = state.getSession();
    return session ? session->getClient().getClientId() : -1;
}

int32_t PlayingHooks::networkIdOf(const GameObject* character) const {
    if (character && character == state.getPlayer())
        return ownNetworkId();
    return state.getRemotePlayers().findIdOfObject(character);
}

int32_t PlayingHooks::typeIdOf(const std::wstring& objectName) const {
    PlayingSession* session = state.getSession();
    return session ? session->getClient().getPortabilityId(objectName) : -1;
}

bool PlayingHooks::sendGenericPacket(const Pallidor::Common::GenericPacket& packet) {
    PlayingSession* session = state.getSession();
    if (!session)
        return false;
    try {
        session->getClient().sendGenericPacket(packet);
        return true;
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelNetworkClient, ePriorityError,
                                                          "Sending failed: %s\n", e.what());
        return false;
    }
}

int PlayingHooks::sprintKeyState() const {
    const InputSystem* input = state.getInputSystem();
    if (!input || !input->keyStates)
        return 0;
    switch (input->keyStates->state[kShiftKey]) {
        case InputSystem::eKeyWentDown:
            return 1;
        case InputSystem::eKeyHeld:
            return 2;
        case InputSystem::eKeyWentUp:
            return 3;
        default:
            return 0;
    }
}

bool PlayingHooks::terrainHasPlayerCell() const {
    PlayingSession* session = state.getSession();
    const Terrain* terrain = session ? session->getTerrain() : nullptr;
    return terrain && terrain->getPlayerCellPtr();
}

uint8_t PlayingHooks::materialBelow(const glm::dvec3& point) const {
    PlayingSession* session = state.getSession();
    Terrain* terrain = session ? session->getTerrain() : nullptr;
    if (!terrain)
        return 0;
    const double at[3] = {point.x, point.y, point.z};
    const double up[3] = {0.0, 1.0, 0.0};
    const int material = terrain->getMaterialAtHit(at, up);
    return material > 0 && material < 256 ? uint8_t(material) : 0;
}

GameObject* PlayingHooks::getPlayerObject() const {
    return state.getPlayer();
}

const btCollisionObject* PlayingHooks::getCollisionObject() const {
    const Player* player = state.getPlayer();
    return player ? player->getGhost() : nullptr;
}

GameObject* PlayingHooks::getHeldObject() const {
    const Player* player = state.getPlayer();
    return player ? player->heldObject : nullptr;
}

GameObject* PlayingHooks::getHeldItem() const {
    const Player* player = state.getPlayer();
    return player ? player->heldItem : nullptr;
}
