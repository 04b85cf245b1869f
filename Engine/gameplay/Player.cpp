/*
 * Runs the local player: turns key and mouse calls into movement requests and states, keeps hands,
 * cameras, inventory and held items in step, and handles damage, death and tool swings. Key
 * handlers change moveRequest and playerState, and update reads them in a fixed order: speed, step
 * sound, stamina, ground state, hands, the Character base update, then the fall check. Damage from
 * ticks, starvation and blows is sent as packets instead of being applied on the spot. A swing
 * starts a clip on the hands, and the callback registered in createHands later decides what it
 * hit.
 */
#include "gameplay/Player.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/Timer.h"
#include "core/KeyTable.h"
#include "gameplay/CharacterController.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/FirstPersonHands.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/GearLook.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "render/ICameraView.h"
#include "gameplay/IGameSounds.h"
#include "gameplay/IPlayerHud.h"
#include "gameplay/IPlayingHooks.h"
#include "gameplay/IWorldHooks.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/PlaceableObject.h"
#include "network/common/GenericPacket.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <random>

const wchar_t* const Player::kHandsSlot = L"Hands Anim Slot";

namespace {
// Values for GenericPacket's type field; the receiving side must use the same numbers.
constexpr uint8_t kGenericHealthChange = 4;
constexpr uint8_t kGenericHit = 8;

void printPlain(const std::wstring& text) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"%s", text.c_str());
}
void logPlayer(ePriority priority, const std::wstring& text) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelPlayer, priority, L"%s", text.c_str());
}
// Counts both sneaking states as crouched, so selectSpeed goes on picking a sneak speed while a
// crouched player moves.
bool isCrouchState(int32_t state) {
    return state == Character::eStateCrouching || state == Character::eStateSneaking ||
           state == Character::eStateSneakingFast;
}
}  // namespace

Player::Player() {
    // Initial values come from reset, which therefore has to cope with services, controller and
    // inventory still being null.
    reset();
}

Player::Player(const Player& other)
    : Character(other),
      objectRotationIncrement(other.objectRotationIncrement),
      heldObject(other.heldObject),
      moving(other.moving),
      jumped(other.jumped),
      normalSpeed(other.normalSpeed),
      sprintSpeed(other.sprintSpeed),
      sneakFastSpeed(other.sneakFastSpeed),
      sneakSpeed(other.sneakSpeed),
      airTime(other.airTime),
      respawnFreeze(other.respawnFreeze),
      activeCamera(other.activeCamera),
      firstPersonCamera(other.firstPersonCamera),
      thirdPersonCamera(other.thirdPersonCamera),
      firstPersonHands(other.firstPersonHands),
      firstPersonHandsName(other.firstPersonHandsName) {}

Player::~Player() {
    // The inventory lists objects the factory's containers own.
    if (inventory)
        inventory->clear(false, false);
}

// Creates the container on first use. Code that just reads or clears tests inventory directly, so
// it does not create an empty one.
GameObjectContainer& Player::getInventory() {
    if (!inventory)
        inventory = std::make_unique<GameObjectContainer>(getServices());
    return *inventory;
}

bool Player::shiftDown() const {
    IPlayingHooks* playing = services ? services->playing : nullptr;
    int state = playing ? playing->sprintKeyState() : 0;
    // Key states 1 and 2 both count as down. Without playing hooks the state is 0 and the answer
    // is false.
    return state == 1 || state == 2;
}

void Player::parseString(const std::wstring& key, const std::wstring& value) {
    Character::parseString(key, value);
    if (key == L"firstpersonhands")
        firstPersonHandsName = value;
}

void Player::parseNumber(const std::wstring& key, double value) {
    Character::parseNumber(key, value);
    // A new tunable speed needs a row here. The table is static, so it is built on the first call
    // and shared by later ones.
    static const KeyRow<Player, float> speeds[] = {
        {L"normalSpeed", &Player::normalSpeed},
        {L"sprintSpeed", &Player::sprintSpeed},
        {L"sneakSpeed", &Player::sneakSpeed},
        {L"sneakFastSpeed", &Player::sneakFastSpeed},
        {L"objectRotationIncrement", &Player::objectRotationIncrement},
    };
    assignByKey(*this, speeds, key, value);
}

void Player::reset() {
    Character::reset();
    // setHeldItem needs the object system, so it waits for services. The empty name removes
    // whatever is held.
    if (services)
        setHeldItem(L"");
    flying = 0;
    if (controller)
        controller->setFallSpeed(CharacterController::kDefaultFallSpeed);
    fallCheckHeight = 0.0;
    nextFallCheck = 0.0;
    moving = 0;
    // Assigning instead of combining also drops the starving and damage-over-time flags.
    flags = eFlagAlive;
    isWisp = 0;
    if (IPlayerHud* hud = services ? services->hud : nullptr)
        hud->clearHandSlot();
    if (inventory)
        inventory->clear(false, false);
    jumpTapTimer = 0.0;
    crouchKeyHeld = 0;
    crouchTimer = 0.0;
    if (globals && globals->gameConfig)
        displayName = globals->gameConfig->playerName;
    if (IAnimatedObjectModel* seed = slotModel(kFullBodySlot))
        seed->clearSlot(kFullBodySlot);
}

// ---- spawning, hands and cameras

void Player::spawn(const glm::dvec3& point) {
    auto seed = models.find(L"SeedModel");
    if (seed != models.end())
        setModel(seed->second.get());
    Character::spawn(point);
    // Starts the fall check from the spawn height, so the first comparison, five seconds later,
    // does not use a height from before the spawn.
    fallCheckHeight = point.y;
    nextFallCheck = clockNow() + 5.0;
    spawned = 1;
    refreshGearOnSpawn();
    glm::dvec3 p = getPosition(true);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Player Spawn at %f,%f,%f\n",
                                                     p.x, p.y, p.z);
}

void Player::refreshGearOnSpawn() {
    // The look is rolled once and then used for body and hands, so both views draw on the same
    // gearState.
    randomizeGearState(gearState);
    refreshBodyParts();
    if (!firstPersonHands)
        return;
    if (IAnimatedObjectModel* rig = firstPersonHands->getRig()) {
        for (const wchar_t* part : {L"Geo_Stone01", L"Geo_R_Hand01", L"Geo_L_Hand01"})
            rig->setMeshPartVisible(part, true);
        const wchar_t* left[] = {L"Geo_L_Arm01", L"Geo_L_Arm_VineWrap01", L"Geo_L_Arm_WoodGuard01",
                                 L"Geo_L_Arm_BambooGuard01"};
        const wchar_t* right[] = {L"Geo_R_Arm01", L"Geo_R_Arm_VineWrap01", L"Geo_R_Arm_WoodGuard01",
                                  L"Geo_R_Arm_BambooGuard01"};
        // The index shows one variant per arm and hides the other three: leftArm 2 leaves
        // Geo_L_Arm_WoodGuard01 visible. A value outside 0 to 3 would hide all four.
        for (int i = 0; i < 4; ++i) {
            rig->setMeshPartVisible(left[i], i == gearState.leftArm);
            rig->setMeshPartVisible(right[i], i == gearState.rightArm);
        }
    }
    firstPersonHands->setPaletteBlend(gearState.paletteBlend);
}

void Player::createHands() {
    // Needs the name read by parseString, and returns if hands already exist. If the created
    // object is of another type, the cast leaves firstPersonHands null.
    if (firstPersonHandsName.empty() || firstPersonHands)
        return;
    GameObjectSystem& objects = getServices().getObjects();
    firstPersonHands = dynamic_cast<FirstPersonHands*>(objects.createGameObject(firstPersonHandsName, true));
    if (!firstPersonHands)
        return;
    firstPersonHands->shouldRender = true;
    objects.unplacedObjects().removeGameObject(firstPersonHands, false);
    objects.heldObjects().addGameObject(firstPersonHands);
    // Has onSwingHit called for clips on the hands slot at kSwingHitTime. The lambda captures
    // this, so it must not run after the player is gone.
    if (IAnimatedObjectModel* rig = firstPersonHands->getRig())
        rig->addSlotCallback(kHandsSlot, kSwingHitTime, [this](const std::wstring& clip) { return onSwingHit(clip); });
}

// Hides the body in first person and the hands in third person, so the two are not drawn together.
// A camera that is neither leaves visibility as it was, and a wisp gets no hands.
void Player::setCamera(ICameraView* camera) {
    activeCamera = camera;
    if (firstPersonHands) {
        if (camera == firstPersonCamera)
            firstPersonHands->shouldRender = !isWisp;
        else if (camera == thirdPersonCamera)
            firstPersonHands->shouldRender = false;
    }
    if (animatedModel) {
        if (camera == firstPersonCamera)
            shouldRender = false;
        else if (camera == thirdPersonCamera)
            shouldRender = true;
    }
}

void Player::rotateView(float dx, float dy) {
    float sensitivity = (globals && globals->gameConfig) ? globals->gameConfig->mouseSensitivity : 1.0f;
    yaw += sensitivity * dx;
    pitch += sensitivity * dy;
    // Limits the pitch to a quarter turn up or down, so the view cannot tip over backwards.
    pitch = std::clamp(pitch, -1.5707964f, 1.5707964f);
    // Wraps by one full turn: 6.4 becomes about 0.117. One step is enough as long as a single call
    // turns the view by less than a full circle.
    if (yaw > 6.283185307179586)
        yaw -= 6.2831855f;
    else if (yaw < 0.0f)
        yaw += 6.2831855f;
}

// ---- keys

void Player::cancelCraftFromKey() {
    // Moving or jumping breaks off a craft in progress. The handlers call this after their alive
    // check, so a dead player's keys do not.
    IPlayingHooks* playing = services ? services->playing : nullptr;
    if (playing && playing->craftInProgress())
        playing->cancelCraft();
}

void Player::moveForwardKey(bool pressed) {
    if (!pressed || !isAlive())
        return;
    cancelCraftFromKey();
    moveForward();
}

void Player::moveBackwardKey(bool pressed) {
    if (!pressed || !isAlive())
        return;
    cancelCraftFromKey();
    moveBackward();
}

void Player::moveLeft(bool pressed) {
    if (!pressed || !isAlive())
        return;
    cancelCraftFromKey();
    Character::moveLeft(pressed);
}

void Player::moveRight(bool pressed) {
    if (!pressed || !isAlive())
        return;
    cancelCraftFromKey();
    Character::moveRight(pressed);
}

void Player::jumpKey(bool pressed) {
    if (!pressed) {
        // From here the timer counts seconds since the release, because update adds the frame time
        // to it.
        jumpTapTimer = 0.0;
        return;
    }
    if (!isAlive())
        return;
    cancelCraftFromKey();
    // A press 0.1 s after the release counts as a double tap, since 0.1 is below 0.25; one after
    // 0.4 s does not. Setting the timer to 0.25 keeps a held key that reports again from counting
    // as a second tap.
    bool doubleTap = jumpTapTimer < 0.25;
    jumpTapTimer = 0.25;
    bool creative = !survival();
    // Flight toggles for creative players and wisps; for others a double tap falls through to the
    // normal jump. A fall speed of 0 keeps a flying player from sinking.
    if (doubleTap && (creative || isWisp)) {
        flying = !flying;
        if (controller)
            controller->setFallSpeed(flying ? 0.0 : CharacterController::kDefaultFallSpeed);
        return;
    }
    if (flying) {
        moveRequest.y = 1.0f;
    } else if (controller && controller->canJump()) {
        jumped = 1;
        controller->jump();
        playerState = eStateInAir;
    }
}

void Player::crouchKey(bool pressed) {
    if (!pressed) {
        crouchKeyHeld = 0;
        return;
    }
    // In flight the key asks for descent and returns before the latch below, so a held key can go
    // on asking.
    if (flying) {
        moveRequest.y = -1.0f;
        return;
    }
    // Toggles once per press: crouchKeyHeld stays set while the key is down, and the release
    // clears it.
    if (!crouchKeyHeld) {
        if (playerState == eStateCrouching) {
            playerState = eStateStanding;
        } else {
            playerState = eStateCrouching;
            crouchTimer = 0.0;
        }
    }
    crouchKeyHeld = 1;
}

// ---- frame

void Player::selectSpeed() {
    const bool shift = shiftDown();
    // Flight ignores exhaustion and returns before the capsule code, so the capsule keeps the
    // shape it had at take-off.
    if (flying) {
        currentSpeed = shift ? sprintSpeed * 2.0f : sprintSpeed;
        return;
    }
    currentSpeed = normalSpeed;
    // An exhausted player gets the slow speed even with shift down. Since exhausted clears when
    // shift is up, the key has to be released before sprinting again.
    if (shift && !exhausted)
        currentSpeed = isCrouchState(playerState) ? sneakFastSpeed : sprintSpeed;
    else if (isCrouchState(playerState))
        currentSpeed = sneakSpeed;
    if (!shift)
        exhausted = 0;
    // crouchedShape remembers which shape is in force, so capsule and renderOffset change together
    // at the switch and are left alone in between.
    if (currentSpeed == sneakSpeed && !crouchedShape) {
        if (capsuleShape)
            capsuleShape->setLocalScaling(btVector3(1.0, 1.0 / capsuleHeight - 0.1, 1.0));
        renderOffset = glm::vec3(0.0f, -(capsuleRadius - 0.04f) - 0.5f, 0.0f);
        crouchedShape = true;
    } else if (currentSpeed != sneakSpeed && crouchedShape) {
        if (capsuleShape)
            capsuleShape->setLocalScaling(btVector3(1.0, 1.0, 1.0));
        renderOffset = standingModelOffset();
        crouchedShape = false;
    }
}

void Player::chooseMovementState() {
    // At zero stamina the fast speeds fall back to their slow partners before the state is
    // derived, so running cannot go on.
    if (currentSpeed == sprintSpeed && stamina == 0.0f)
        currentSpeed = normalSpeed;
    else if (currentSpeed == sneakFastSpeed && stamina == 0.0f)
        currentSpeed = sneakSpeed;
    // The state is read back from the speed, so the four speeds need distinct values. If two were
    // equal, the earlier test would win.
    if (currentSpeed == sprintSpeed)
        playerState = eStateRunning;
    else if (currentSpeed == sneakSpeed)
        playerState = eStateSneaking;
    else if (currentSpeed == sneakFastSpeed)
        playerState = eStateSneakingFast;
    else if (currentSpeed == normalSpeed)
        playerState = eStateWalking;
}

bool Player::update() {
    const double dt = frameDelta();
    selectSpeed();
    playStepSound();
    updateStamina();
    // Holds the player up after a fall respawn. Gravity stays at 0 until the countdown passes
    // zero, then gravity and fall speed return; 5 s at 0.02 s a frame takes about 250 frames.
    if (respawnFreeze != 0.0) {
        if (controller)
            controller->setGravityAmount(0.0);
        respawnFreeze -= dt;
        if (respawnFreeze < 0.0) {
            respawnFreeze = 0.0;
            if (controller) {
                controller->restoreGravity();
                controller->setFallSpeed(CharacterController::kDefaultFallSpeed);
            }
        }
    }
    IPlayingHooks* playing = services ? services->playing : nullptr;
    const bool onGround = controller && controller->onGround();
    if (onGround) {
        if (playerState == eStateInAir) {
            playerState = eStateStanding;
        } else if (!(playing && playing->freeCameraActive()) && moveRequest != glm::vec3(0.0f) && !flying) {
            chooseMovementState();
            // Remembers that a movement state was chosen, so the branch below returns it to
            // standing or crouching once, after the request drops to zero.
            moving = 1;
        } else if (moving && moveRequest == glm::vec3(0.0f)) {
            if (playerState == eStateWalking || playerState == eStateRunning)
                playerState = eStateStanding;
            else if (playerState == eStateSneaking || playerState == eStateSneakingFast)
                playerState = eStateCrouching;
            moving = 0;
        }
    } else {
        // A short loss of ground contact, as on a bump, does not switch to InAir; it has to last
        // more than 0.2 s.
        if (airTime > 0.20000000298023224)
            playerState = eStateInAir;
        airTime += dt;
    }
    if (firstPersonHands && activeCamera && activeCamera == firstPersonCamera) {
        // Ties the hands to the camera: the same position, and a rotation built from yaw plus a
        // pitch tilt about the horizontal right axis. At yaw 0 that axis is (1, 0, 0).
        glm::quat turn = bodyRotationFor(yaw);
        glm::vec3 right = glm::vec3(std::cos(yaw), 0.0f, std::sin(yaw));
        glm::quat tilt = glm::angleAxis(pitch, glm::normalize(right));
        glm::quat handsRotation = turn * tilt;
        firstPersonHands->setRotation(handsRotation);
        firstPersonHands->setPosition(activeCamera->getPosition());
        firstPersonHands->renderOffset = glm::inverse(handsRotation) * firstPersonHands->handOffset;
    }
    // Copies the request but lets vertical velocity set y by its sign alone, so rising gives 1 and
    // falling -1 at whatever speed. This has to be ready before Character::update runs.
    motion = moveRequest;
    if (controller) {
        double v = controller->getVerticalVelocity();
        if (v > 0.0)
            motion.y = 1.0f;
        else if (v < 0.0)
            motion.y = -1.0f;
    }
    Character::update();
    const double now = clockNow();
    // Compares heights sampled about five seconds apart instead of following a fall as it happens.
    // A drop of more than kFallDeathDrop between two samples counts as deadly.
    if (now > nextFallCheck) {
        double y = getPosition(true).y;
        if (fallCheckHeight - y > kFallDeathDrop) {
            std::uniform_real_distribution<double> spread(-10.0, 10.0);
            // Respawns 5 units above the spawn point, shifted by up to 10 units along x and z.
            // Without a random generator there is no shift.
            glm::dvec3 respawn = spawnPosition + glm::dvec3(0.0, 5.0, 0.0);
            if (globals && globals->random) {
                respawn.x += spread(*globals->random);
                respawn.z += spread(*globals->random);
            }
            respawnFreeze = 5.0;
            if (controller)
                controller->setFallSpeed(0.0);
            setPosition(respawn);
            fallCheckHeight = respawn.y;
            nextFallCheck = 0.0;
            // The move comes first, so the death plays out at the respawn point. Outside survival
            // kill returns at once, leaving just the move. The attacker is not null here, so kill
            // does not call dropInventoryOnDeath.
            kill(this);
            logPlayer(ePriorityWarning, L"Fell to death\n");
        }
        fallCheckHeight = getPosition(true).y;
        nextFallCheck = now + 5.0;
    }
    // Ground contact restarts the count, so several short hops do not add up to the 0.2 s limit.
    if (controller && controller->onGround())
        airTime = 0.0;
    jumpTapTimer += dt;
    return true;
}

void Player::playStepSound() {
    IGameSounds* sounds = services ? services->gameSounds : nullptr;
    IPlayingHooks* playing = services ? services->playing : nullptr;
    IWorldHooks* world = services ? services->world : nullptr;
    const double now = clockNow();
    if (!sounds || !sounds->isRunning() || (world && !world->terrainHasPlayerCell()) || now < nextStepTime)
        return;
    // Seconds between steps for the current gait. A state with no interval, such as standing,
    // leaves 0, so the next frame checks again and the first step is not delayed.
    double interval = 0.0;
    if (playerState == eStateWalking || playerState == eStateSneakingFast)
        interval = 0.5;
    else if (playerState == eStateRunning)
        interval = 0.25;
    else if (playerState == eStateSneaking)
        interval = 1.0;
    nextStepTime = now + interval;
    if ((playing && playing->freeCameraActive()) || moveRequest == glm::vec3(0.0f) || !controller ||
        !controller->canJump() || flying)
        return;
    // Stone is the fallback when there is no world or no placeable carries the material below.
    std::wstring soundName = L"StepStone";
    if (world) {
        uint8_t material = world->materialBelow(getPosition(true));
        GameObjectSystem& objects = getServices().getObjects();
        if (auto* carrier = dynamic_cast<PlaceableObject*>(objects.findPlaceableMaterialByMaterial(material)))
            soundName = carrier->stepSound;
    }
    playStepVariant(soundName, false);
}

// ---- vital values

void Player::sendHealthChange(double value) {
    // Sends the change over the network and leaves health itself untouched; without a world the
    // change is dropped. The player is its own target, hence includeSender.
    IWorldHooks* world = services ? services->world : nullptr;
    if (!world)
        return;
    Pallidor::Common::GenericPacket packet;
    packet.type = kGenericHealthChange;
    packet.sourceId = -1;
    packet.targetId = world->ownNetworkId();
    packet.value = value;
    packet.includeSender = true;
    world->sendGenericPacket(packet);
}

void Player::applyDamageOverTime() {
    if (dotDamagePerTick == 0.0f)
        return;
    dotElapsed += float(frameDelta());
    if (dotElapsed < dotTickLength)
        return;
    float total = 0.0f;
    // Catches up on ticks missed in a long frame and sends them as one change. With a length of 1
    // s, 2.5 s elapsed, 5 ticks left and 2 damage a tick, two rounds run: 0.5 s and 3 ticks
    // remain, and -4 is sent.
    while (dotTicksLeft > 0) {
        dotElapsed -= dotTickLength;
        --dotTicksLeft;
        printPlain(L"Applying DoT damage.\n");
        total += dotDamagePerTick;
        if (dotElapsed < dotTickLength)
            break;
    }
    flags |= eFlagDamageOverTime;
    sendHealthChange(-total);
    if (dotTicksLeft == 0) {
        flags &= ~eFlagDamageOverTime;
        dotElapsed = dotTickLength = dotDamagePerTick = 0.0f;
        dotTicksLeft = 0;
    }
}

void Player::regenerateHealth() {
    if (!survival() || !isAlive() || isWisp)
        return;
    // Damage over time shares the guards above, so its ticks pause outside survival, for the dead
    // and for wisps.
    applyDamageOverTime();
    Character::regenerateHealth();
}

void Player::regenerateEnergy() {
    if (!survival() || !isAlive() || isWisp)
        return;
    energyRegenElapsed += float(frameDelta());
    if (energyRegenElapsed < 1.0f)
        return;
    // Runs about once a second, and the clamp makes the exact comparison with 0 below reliable.
    // Energy 0.5 with a rate of -1 becomes 0, sets the starving flag and costs 1 health.
    energy = std::clamp(energy + energyRegenPerSecond, 0.0f, maxEnergy);
    energyRegenElapsed = 0.0f;
    if (energy != 0.0f) {
        flags &= ~eFlagStarving;
    } else {
        flags |= eFlagStarving;
        sendHealthChange(-1.0);
    }
}

void Player::reportDamage(float change) {
    // Healing and zero changes are ignored, as are blows after which the player is no longer
    // alive. The callers run the base class first, so the printed health is what is left.
    if (!isAlive() || change >= 0.0f)
        return;
    if (IPlayingHooks* playing = services ? services->playing : nullptr)
        playing->flashDamageOverlay(0.5f, 0.5f);
    playOnceOnUpperTorso(L"Hurt");
    sendAction(L"Hurt");
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                     L"You took %.2f damage!  Health Left: %.2f\n", double(-change),
                                                     double(health));
}

bool Player::modifyHealth(float change, Character* attacker) {
    bool died = Character::modifyHealth(change, attacker);
    if (survival())
        reportDamage(change);
    return died;
}

bool Player::setHealth(float newHealth, Character* attacker, float change) {
    // Taken before the base call, so a hit on a player already at zero health produces no hurt
    // effects.
    float before = health;
    bool died = Character::setHealth(newHealth, attacker, change);
    if (survival() && before > 0.0f)
        reportDamage(change);
    return died;
}

void Player::becomeWisp() {
    // Refills the health that kill set to 0. The flight settings below match those of jumpKey, so
    // the wisp floats from the start.
    health = maxHealth;
    if (IPlayerHud* hud = services ? services->hud : nullptr)
        hud->hideItemWidgets();
    if (firstPersonHands)
        firstPersonHands->shouldRender = false;
    flying = 1;
    if (controller)
        controller->setFallSpeed(0.0);
    Character::becomeWisp();
}

void Player::kill(Character* attacker) {
    if (!survival())
        return;
    Character::kill(attacker);
    IPlayingHooks* playing = services ? services->playing : nullptr;
    // Runs while the backpack still has its contents; the HUD clears it further down. A death with
    // an attacker skips this call.
    if (playing && !attacker)
        playing->dropInventoryOnDeath();
    if (playing)
        playing->flashDamageOverlay(0.85f, 4.0f);
    if (IGameSounds* sounds = services ? services->gameSounds : nullptr)
        sounds->playStereo(L"Death");
    if (playing)
        playing->switchToThirdPerson();
    if (thirdPersonCamera)
        setCamera(thirdPersonCamera);
    // The change to a wisp is handed over as the Death clip's callback. Without a model for the
    // full-body slot, this function does not bring it about.
    if (IAnimatedObjectModel* seed = slotModel(kFullBodySlot))
        seed->setSlotAnimation(kFullBodySlot, L"Death", 0.1, [this] {
            becomeWisp();
            return true;
        });
    sendAction(L"Death");
    if (IPlayerHud* hud = services ? services->hud : nullptr) {
        hud->closeBackpack();
        hud->deleteHandItem();
        hud->clearBackpack();
    }
    if (playing)
        playing->startDeathSequence();
    // Covers deaths that did not come from lost health, such as a long fall.
    health = 0.0f;
}

void Player::updateAnimationState() {
    Character::updateAnimationState();
    IAnimatedObjectModel* rig = firstPersonHands ? firstPersonHands->getRig() : nullptr;
    if (!rig)
        return;
    rig->setBlendParameters(currentSpeed, glm::vec3(0.0f), glm::vec3(0.0f), true);
    rig->setStateVariable(L"PlayerState", playerState);
    rig->setStateVariable(L"WeaponState", heldItem ? 0 : 1);
}

// ---- inventory

void Player::addToInventory(GameObject* object) {
    if (!object)
        return;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo,
                                                     L"Player added %s to inventory.\n", object->name.c_str());
    IPlayerHud* hud = services ? services->hud : nullptr;
    // An equipable goes to the hand slot if that is free, and other objects go to the backpack.
    // The container below lists the object in both cases, and also without a HUD.
    if (object->objectType == eObjectTypeEquipable && hud && !hud->handSlotHasItem())
        hud->setHandItem(object);
    else if (hud)
        hud->addToBackpack(object);
    getInventory().addGameObject(object);
}

void Player::removeFromInventory(GameObject* object) {
    if (!object)
        return;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelPlayer, ePriorityInfo,
                                                     L"Player removing %s from inventory.\n", object->name.c_str());
    getInventory().removeGameObject(object, false);
}

void Player::collectInventoryIds(std::vector<int32_t>& ids) {
    ids.clear();
    IWorldHooks* world = services ? services->world : nullptr;
    if (!world || !inventory)
        return;
    for (GameObject* object : inventory->getObjects()) {
        // Objects without a type id are skipped before the limit is tested, so they use up no
        // places.
        int32_t id = world->typeIdOf(object->name);
        if (id == -1)
            continue;
        if (ids.size() == kMaxInventoryIds) {
            // Past this the update would not fit its datagram: send the first ones.
            if (!inventoryCapLogged)
                logPlayer(ePriorityWarning, L"Inventory too large for a player update, sending the first 81 items.\n");
            // Kept between calls, so an inventory that stays too large does not repeat the
            // warning.
            inventoryCapLogged = true;
            break;
        }
        ids.push_back(id);
    }
}

void Player::setHeldItem(const std::wstring& objectName) {
    // Returns when the named object is already held or when nothing is held and nothing is asked
    // for, so repeated calls do not rebuild it.
    if ((heldObject && heldObject->name == objectName) || (!heldObject && objectName.empty()))
        return;
    GameObjectSystem& objects = getServices().getObjects();
    if (heldObject) {
        GameObject* old = heldObject;
        // Cleared before the old object is taken apart, so heldObject does not point to it during
        // removal and stays null if no new object follows.
        heldObject = nullptr;
        if (auto* body = dynamic_cast<GameObjectWithPhysics*>(old))
            body->destroyRigidBody(true);
        objects.removeFromWorld(old, true, false, false);
    }
    if (objectName.empty())
        return;
    heldObject = objects.createGameObject(objectName, true);
    if (!heldObject)
        return;
    heldObject->shouldProcess = true;
    if (auto* placeable = dynamic_cast<PlaceableObject*>(heldObject)) {
        // A held placeable goes through ordinary placement, silently and at the origin, and then
        // has its collision disabled. It is marked as held once it is in the world.
        placeable->deactivatePhysics(false);
        placeable->placeAt(glm::dvec3(0.0), true);
        placeable->disableCollision();
        objects.addToWorld(placeable, false, false);
        placeable->setHeld(true);
    } else {
        objects.addToWorld(heldObject, false, false);
    }
}

// ---- tool at the tool bone

bool Player::getBoneTransform(int bone, glm::dvec3& p, glm::quat& r, float& s) {
    if (activeCamera && activeCamera == firstPersonCamera && firstPersonHands) {
        IAnimatedObjectModel* rig = firstPersonHands->getRig();
        if (!rig)
            return false;
        // p, r and s go in as the transform of the hands model and come back as that of the bone.
        p = firstPersonHands->getPosition() + glm::dvec3(firstPersonHands->getModelOffset());
        r = firstPersonHands->getRotation();
        s = firstPersonHands->getScale();
        return rig->getBoneTransform(bone, p, r, s);
    }
    if (activeCamera && activeCamera == thirdPersonCamera) {
        p = position;
        r = rotation;
        s = scaleFactor;
        // The bone argument is an index into the hands rig. The body's rig has its own index for
        // the tool bone, so that one is used here.
        return animatedModel && animatedModel->getBoneTransform(thirdPersonToolBoneId, p, r, s);
    }
    return false;
}

double Player::toFootPosition(glm::dvec3& p) {
    if (activeCamera && activeCamera == thirdPersonCamera)
        return Character::toFootPosition(p);
    return 0.0;
}

void Player::attachHeldItem(EquipableObject* item) {
    if (!item)
        return;
    IAnimatedObjectModel* handsRig = firstPersonHands ? firstPersonHands->getRig() : nullptr;
    // Both rigs must have Bn_Tool01. If either lacks it, the method returns before heldItem is set
    // and the item is not attached.
    toolBoneId = handsRig ? handsRig->getBoneIndex("Bn_Tool01") : -1;
    if (toolBoneId < 0) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Failed to find bone ID for Bn_Tool01.\n");
        return;
    }
    thirdPersonToolBoneId = animatedModel ? animatedModel->getBoneIndex("Bn_Tool01") : -1;
    if (thirdPersonToolBoneId < 0) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"Failed to find bone ID for Bn_Tool01 in third person.\n");
        return;
    }
    heldItem = item;
    glm::dvec3 p = position;
    glm::quat r = rotation;
    float s = scaleFactor;
    getBoneTransform(toolBoneId, p, r, s);
    toFootPosition(p);
    glm::quat bone = r;
    // For a unit quaternion, negating w gives the same rotation as the inverse: (x, y, z, -w) and
    // (-x, -y, -z, w) differ just in overall sign.
    bone.w = -bone.w;
    // The cosine is practically 0, which makes the first factor half a turn about the x axis.
    glm::quat itemRotation = quatXYZW(1.0f, 0.0f, 0.0f, std::cos(3.14159265f * 0.5f)) * bone;
    item->setRotation(itemRotation);
    // Shifts the item so that its handAttachPoint, not its origin, meets the bone.
    glm::dvec3 at = p - glm::dvec3(glm::inverse(itemRotation) * item->handAttachPoint);
    item->setPosition(at, false);
    item->placeWithoutBody(at, true);
    GameObjectSystem& objects = getServices().getObjects();
    objects.unplacedObjects().removeGameObject(item, false);
    objects.heldObjects().addGameObject(item);
    item->shouldRender = true;
    item->parent = this;
    IWorldHooks* world = services ? services->world : nullptr;
    gearState.heldItemId = world ? world->typeIdOf(item->name) : -1;
    gearState.heldItemDurability = item->currentDurability;
}

void Player::clearHeldItem(bool deleteItem) {
    if (!heldItem)
        return;
    printPlain(L"Clearing Item\n");
    // Inventory and HUD let go of the item while heldItem is still set; the base call comes last.
    if (deleteItem) {
        removeFromInventory(heldItem);
        if (IPlayerHud* hud = services ? services->hud : nullptr)
            hud->clearHandSlot();
    }
    Character::clearHeldItem(deleteItem);
}

void Player::equipItem(EquipableObject* item) {
    if (!item)
        return;
    IPlayerHud* hud = services ? services->hud : nullptr;
    for (const auto& slotName : item->equipmentSlots) {
        // Slot names that are unknown, or whose index lies outside equipment, are skipped, so the
        // vector is not read out of range.
        auto it = equipmentSlotIndex.find(slotName);
        if (it == equipmentSlotIndex.end() || it->second < 0 || size_t(it->second) >= equipment.size())
            continue;
        EquipableObject*& entry = equipment[it->second];
        if (entry) {
            EquipableObject* old = entry;
            if (hud)
                hud->setHotbarSelected(old);
            setHeldItem(old->name);
        } else {
            if (hud)
                hud->setHotbarSelected(nullptr);
            setHeldItem(L"");
        }
        entry = item;
    }
}

// ---- actions and swinging

void Player::playHandsAction(const std::wstring& clip) {
    IAnimatedObjectModel* rig = firstPersonHands ? firstPersonHands->getRig() : nullptr;
    // A clip already in the slot is not started again, and a rig without the clip is left alone.
    // The body's upper torso gets the clip either way.
    if (rig && rig->hasClip(clip) && rig->getSlotClip(kHandsSlot) != clip)
        rig->playOnSlot(kHandsSlot, clip, 0.1);
    playOnceOnUpperTorso(clip);
}

void Player::playPlaceAction() {
    playHandsAction(L"Place");
    sendAction(L"Place");
}

void Player::playPickupAction() {
    playHandsAction(L"Pickup");
    sendAction(L"Pickup");
    if (IGameSounds* sounds = services ? services->gameSounds : nullptr)
        sounds->playPlain(L"Grab", true);
}

void Player::swingEquippedItem() {
    IAnimatedObjectModel* rig = firstPersonHands ? firstPersonHands->getRig() : nullptr;
    if (rig) {
        std::wstring playing = rig->getSlotClip(kHandsSlot);
        if (playing == L"ItemHSwing" || playing == L"ItemVSwing") {
            // Bare hands have to finish a swing. With an item the next one may start after
            // attackSpeedModifier times the clip length: 0.5 and a clip of 0.8 s allow it after
            // 0.4 s.
            if (!heldItem)
                return;
            if (rig->getSlotElapsed(kHandsSlot) < heldItem->attackSpeedModifier * rig->getClipLength(playing))
                return;
        }
    }
    std::wstring clip = L"ItemVSwing";
    // Bare hands and weapons vary between two swings, while other tools use the vertical one.
    // Without a random generator roll stays 0, which also gives the vertical swing.
    if (!heldItem || heldItem->category == L"Weapon") {
        float roll = 0.0f;
        if (globals && globals->random)
            roll = std::uniform_real_distribution<float>(0.0f, 1.0f)(*globals->random);
        clip = roll > 0.5f ? L"ItemHSwing" : L"ItemVSwing";
    }
    playHandsAction(clip);
    sendAction(clip);
    if (IGameSounds* sounds = services ? services->gameSounds : nullptr)
        sounds->playPlain(L"WeaponSwing", true);
}

void Player::playSwingAction(bool useDurability) {
    playHandsAction(L"ItemVSwing");
    if (IGameSounds* sounds = services ? services->gameSounds : nullptr)
        sounds->playPlain(L"WeaponSwing", true);
    sendAction(L"ItemVSwing");
    if (useDurability && heldItem)
        loseDurability(heldItem->durabilityLossOnCorrect);
}

void Player::loseDurability(float amount) {
    if (!heldItem)
        return;
    // Takes the loss as a positive amount. A true result makes the HUD delete the hand item, after
    // which heldItem can be null, so callers that go on must test it again.
    if (heldItem->modifyDurability(-amount, true)) {
        if (IPlayerHud* hud = services ? services->hud : nullptr)
            hud->deleteHandItem();
    } else {
        gearState.heldItemDurability = heldItem->currentDurability;
    }
}

bool Player::onSwingHit(const std::wstring& clip) {
    // Other clips share the slot, such as Place and Pickup; they leave here before stamina is
    // spent. A swing then tries characters in reach, the aimed object and finally the item's own
    // action.
    if (clip != L"ItemHSwing" && clip != L"ItemVSwing")
        return false;
    modifyStamina(-staminaDrainSwinging, false, 0.0);
    GameObjectSystem& objects = getServices().getObjects();
    IPlayingHooks* playing = services->playing;
    IWorldHooks* world = services->world;
    if (heldItem && heldItem->damageToCharacters > 0.0f) {
        // This is the view direction divided by the cosine of the pitch, and normalising restores
        // its length. Yaw 0 and pitch 0 give (0, 0, -1), and a positive pitch looks down.
        glm::vec3 look = glm::normalize(glm::vec3(std::sin(yaw), -std::tan(pitch), -std::cos(yaw)));
        glm::dvec3 origin = getPosition(true);
        GameObjectContainer::ObjectList candidates;
        objects.worldObjects().findCharactersInRange(candidates, origin, heldItem->weaponRange);
        bool anyHit = false;
        for (GameObject* candidate : candidates) {
            auto* victim = dynamic_cast<Character*>(candidate);
            if (!victim || victim == this)
                continue;
            glm::dvec3 d = victim->getPosition(true) - origin;
            // Two characters at the same point have no direction between them, and normalising a
            // zero vector would give NaN.
            if (d == glm::dvec3(0.0))
                continue;
            // A cosine above 0.7 means within about 45 degrees of the view: straight ahead gives
            // 1, directly to the side 0.
            if (glm::dot(glm::normalize(glm::vec3(d)), look) <= 0.7f || !victim->isAlive() || victim->isWisp)
                continue;
            anyHit = true;
            // A victim without a network id still counts as hit and costs durability, but no
            // packet is sent for it.
            int32_t victimId = world ? world->networkIdOf(victim) : -1;
            if (world && victimId != -1) {
                Pallidor::Common::GenericPacket packet;
                packet.sourceId = world->ownNetworkId();
                packet.targetId = victimId;
                packet.includeSender = true;
                // One packet object is sent twice, first as the hit and then as the damage, so
                // type and value have to be set before both sends.
                packet.type = kGenericHit;
                packet.value = 0.0;
                world->sendGenericPacket(packet);
                packet.type = kGenericHealthChange;
                packet.value = -double(heldItem->damageToCharacters);
                world->sendGenericPacket(packet);
            }
            loseDurability(heldItem->category == L"Weapon" ? heldItem->durabilityLossOnCorrect
                                                           : heldItem->durabilityLossOnIncorrect);
            // Wear can take the item away in the middle of the loop, and the next round would read
            // its damage through a null pointer.
            if (!heldItem)
                break;
        }
        // A swing that struck a character ends here, so it does not also break an object behind.
        if (anyHit)
            return false;
    }
    PhysicsWorld& physics = getServices().getPhysics();
    GameObject* aimed = physics.hitObject;
    // Characters were dealt with above. Treating one as no aim keeps it from blocking the item's
    // primary action below.
    if (aimed && (aimed->objectType == eObjectTypeCharacter || aimed->objectType == eObjectTypePlayer))
        aimed = nullptr;
    auto* target = dynamic_cast<PlaceableObject*>(aimed);
    if (target && ((playing && playing->canToolAffectObject(heldItem, target)) || target->tier == 0)) {
        // Read now because target is not to be used once it has been removed from the world.
        int32_t tier = target->tier;
        target->spawnMiningEmitter(physics.hitPoint);
        if (world)
            world->spawnDrops(target);
        target->destroyRigidBody(true);
        objects.removeFromWorld(target, true, true, true);
        // The aim still names the removed object; clearing it keeps a later swing from using that
        // pointer.
        physics.clearAim();
        if (heldItem && heldItem->category != L"Weapon" && tier != 0)
            loseDurability(heldItem->durabilityLossOnCorrect);
        return false;
    }
    // The item's own action needs an empty aim, so an aimed object that could not be broken
    // suppresses it.
    if (!aimed && heldItem && heldItem->primaryAction && playing)
        playing->callPlaceableFunction(heldItem->primaryAction, heldItem);
    return false;
}
