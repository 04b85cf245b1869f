/*
 * Passes gameplay events to the playing state and answers questions from what it holds now. The
 * player is fetched anew in each call that needs it, so a change of player is seen at once, and
 * where a member of the player is wanted, a missing player gives null.
 */
#include "app/states/PlayingHooks.h"
#include "app/states/GameStatePlaying.h"
#include "core/EngineGlobals.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/Player.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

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

// The first argument is ignored, and a null target is refused before the hands are asked.
bool PlayingHooks::canToolAffectObject(GameObject*, GameObject* target) {
    // The tool is the local player's equipped item, which the rule reads.
    return target && state.getHands().canToolAffectObject(target);
}

void PlayingHooks::callPlaceableFunction(CaldrithFunction* function, GameObject* item) {
    // The call is dropped silently unless the script host, the function and the item are all
    // there.
    if (IScriptHost* scripts = EngineGlobals::getInstance()->scriptingEngine; scripts && function && item)
        scripts->callPlaceableFunction(item, function);
}

int PlayingHooks::sprintKeyState() const {
    const InputSystem* input = state.getInputSystem();
    // A missing input system or key table reads as a key at rest, so 0 covers both cases; 1, 2 and
    // 3 follow a press in time: down, held, up.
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
