#pragma once
#include "gameplay/GameObject.h"

// An object whose transform is plain values: crafting ingredients,
// characters and the player, the first-person hands.
class GameObjectNoPhysics : public GameObject {
public:
    GameObjectNoPhysics() = default;
    GameObjectNoPhysics(const GameObjectNoPhysics& other);

    glm::dvec3 getPosition(bool fromBody = false) const override { return position; }
    glm::quat getRotation() const override { return rotation; }
    float getScale() const override { return scaleFactor; }
    glm::vec3 getModelOffset() const override { return renderOffset; }
    // Stores the point; there is nothing to add to for these objects.
    void setPosition(const glm::dvec3& point, bool add = false) override { position = point; }
    // Stored here too, so crafting ingredients and hands keep their rotation.
    void setRotation(const glm::quat& q) override { rotation = q; }
    void scale(float value, bool multiply) override;

    glm::dvec3 position{0.0};
    // Added by the animated and morph renderers to the model's own offset.
    glm::vec3 renderOffset{0.0f};
    glm::quat rotation = quatXYZW(0, 0, 0, 1);
    float scaleFactor = 1.0f;
    // The scale the definition gave.
    float baseScale = 1.0f;
};
