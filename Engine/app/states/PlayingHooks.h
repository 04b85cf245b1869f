#pragma once
#include "gameplay/IPlayerView.h"
#include "gameplay/IPlayingHooks.h"

class GameStatePlaying;

// What the game objects ask of the playing state (its match, chat, HUD,
// crafting, death, network and input) and what the aim and object searches
// need of the local player, answered by the state that runs them.
class PlayingHooks : public IPlayingHooks, public IPlayerView {
public:
    explicit PlayingHooks(GameStatePlaying& state) : state(state) {}

    // ---- IPlayingHooks
    bool matchEnded() const override;
    void pushChat(const std::wstring& line) override;
    void flashDamageOverlay(float strength, float seconds) override;
    bool craftInProgress() const override;
    void cancelCraft() override;
    void dropInventoryOnDeath() override;
    void startDeathSequence() override;
    void switchToThirdPerson() override {}  // the state has one camera
    bool freeCameraActive() const override { return false; }
    bool canToolAffectObject(GameObject* tool, GameObject* target) override;
    // At the aiming hit: the player's swing broke the object it aims at.
    void spawnDrops(GameObject* object) override;
    void callPlaceableFunction(CaldrithFunction* function, GameObject* item) override;
    int32_t ownNetworkId() const override;
    int32_t networkIdOf(const GameObject* character) const override;
    int32_t typeIdOf(const std::wstring& objectName) const override;
    bool sendGenericPacket(const Pallidor::Common::GenericPacket& packet) override;
    int sprintKeyState() const override;
    bool terrainHasPlayerCell() const override;
    uint8_t materialBelow(const glm::dvec3& point) const override;

    // ---- IPlayerView
    GameObject* getPlayerObject() const override;
    const btCollisionObject* getCollisionObject() const override;
    GameObject* getHeldObject() const override;
    GameObject* getHeldItem() const override;

private:
    GameStatePlaying& state;
};
