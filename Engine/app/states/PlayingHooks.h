#pragma once
#include "gameplay/IPlayerView.h"
#include "gameplay/IPlayingHooks.h"

class GameStatePlaying;

// What the game objects ask of the player's seat (its match, chat, HUD,
// crafting, death, cameras, tool rules and input) and what the aim and
// object searches need of the local player, answered by the state.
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
    void callPlaceableFunction(CaldrithFunction* function, GameObject* item) override;
    int sprintKeyState() const override;

    // ---- IPlayerView
    GameObject* getPlayerObject() const override;
    const btCollisionObject* getCollisionObject() const override;
    GameObject* getHeldObject() const override;
    GameObject* getHeldItem() const override;

private:
    GameStatePlaying& state;
};
