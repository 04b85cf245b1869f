#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class GameObject;
class IAnimatedObjectModel;

// Emitters, attractors and one point light riding on the bones of one of a
// character's animated models. The character keeps one per model it can
// wear (made by the particle effects from the model's definition), fills it
// once from that model's skeleton, moves it with the bones every frame and
// switches it with the model in use and with its movement. The particle
// effects own what it made; it gives all of that back when deleted.
class IBoneEffects {
public:
    // What a "Models" child names: emitter i rides on emitterBones[i] and
    // follows the attractor of attractor entry i. An
    // offset moves an effect off its bone, in the bone's frame.
    struct Definition {
        std::vector<std::wstring> emitterNames;
        std::vector<std::wstring> emitterBones;
        std::vector<glm::vec3> emitterOffsets;  // one per emitter name (missing: none)
        std::vector<std::wstring> attractorNames;
        std::vector<std::wstring> attractorBones;
        std::vector<glm::vec3> attractorOffsets;  // one per attractor name, in the bone's frame
        bool light = false;
        float lightRadius = 0.0f;
        glm::vec3 lightColor{0.0f};
        glm::vec3 lightOffset{0.0f};
    };
    // Where the owner stands this frame.
    struct Pose {
        glm::dvec3 position{0.0};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float scale = 1.0f;
        float definitionScale = 1.0f;
        // How far a bone's position is lowered (from the capsule's centre to
        // the feet of the model).
        double lowerBy = 0.0;
    };

    virtual ~IBoneEffects() = default;
    // Attractors first, then emitters, on the bones of the model; once.
    virtual void attach(const IAnimatedObjectModel& model) = 0;
    virtual bool isAttached() const = 0;
    // Emitters turn with the owner's rotation from now on.
    virtual void setOwner(const GameObject* owner) = 0;
    virtual void updateTransforms(const IAnimatedObjectModel& model, const Pose& pose) = 0;
    // With the model in use: everything on, light as defined; or all off.
    virtual void enableAll() = 0;
    virtual void disableAll() = 0;
    // With the owner's movement: emitters on or off once per change.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};
