#pragma once
#include <memory>

#include "gameplay/IBoneEffects.h"

class EmitterAttractorContainer;
class LightManager;
class ParticleSystem;

// A character's bone effects over the environment's container: emitters
// and attractors of the particle system on the bones of one model, and the
// container's light from the renderer's light manager. The owner's rotation
// is read into the emitters at every transform update. Main thread only.
class BoneEffects : public IBoneEffects {
public:
    // lights: where the light is taken from (null: no light).
    BoneEffects(const Definition& definition, ParticleSystem& system, LightManager* lights);
    ~BoneEffects() override;
    BoneEffects(const BoneEffects&) = delete;
    BoneEffects& operator=(const BoneEffects&) = delete;

    void attach(const IAnimatedObjectModel& model) override;
    bool isAttached() const override { return attached; }
    void setOwner(const GameObject* owner) override;
    void updateTransforms(const IAnimatedObjectModel& model, const Pose& pose) override;
    void enableAll() override;
    void disableAll() override;
    void start() override;
    void stop() override;
    bool isActive() const override;

    const EmitterAttractorContainer& getContainer() const { return *container; }

private:
    std::unique_ptr<EmitterAttractorContainer> container;
    const GameObject* owner = nullptr;
    glm::quat ownerRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool attached = false;
};
