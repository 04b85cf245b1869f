#pragma once

class GameObject;
class btCollisionObject;

// What the aiming ray and the object searches need of the local player.
class IPlayerView {
public:
    virtual ~IPlayerView() = default;
    virtual GameObject* getPlayerObject() const = 0;
    virtual const btCollisionObject* getCollisionObject() const = 0;
    // The object carried for placing (it has a body).
    virtual GameObject* getHeldObject() const = 0;
    // The tool or weapon in the hand (no body).
    virtual GameObject* getHeldItem() const = 0;
};
