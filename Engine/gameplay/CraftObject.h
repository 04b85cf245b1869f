#pragma once
#include "gameplay/GameObjectNoPhysics.h"

// A crafting ingredient: no body, and nothing to advance each frame.
class CraftObject : public GameObjectNoPhysics {
public:
    CraftObject() = default;
    CraftObject(const CraftObject& other) = default;
    // Answers true without advancing a model.
    bool update() override;
};
