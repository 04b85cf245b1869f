#pragma once
#include <string>

class GameObject;
class CaldrithFunction;

// What objects ask of the player's seat: its match, chat, overlay,
// crafting and death sequence, its cameras, tool rules and input. The
// playing state implements it; the world's half is IWorldHooks.
class IPlayingHooks {
public:
    virtual ~IPlayingHooks() = default;
    virtual bool matchEnded() const = 0;
    virtual void pushChat(const std::wstring& line) = 0;
    virtual void flashDamageOverlay(float strength, float seconds) = 0;
    virtual bool craftInProgress() const = 0;
    virtual void cancelCraft() = 0;
    virtual void dropInventoryOnDeath() = 0;
    virtual void startDeathSequence() = 0;
    // The third-person camera becomes the current one (the player's death).
    virtual void switchToThirdPerson() = 0;
    virtual bool freeCameraActive() const = 0;
    virtual bool canToolAffectObject(GameObject* tool, GameObject* target) = 0;
    virtual void callPlaceableFunction(CaldrithFunction* function, GameObject* item) = 0;

    // The sprint key's state in the current input system (0 up, 1 pressed,
    // 2 held, 3 released).
    virtual int sprintKeyState() const = 0;
};
