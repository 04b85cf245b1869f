#pragma once
#include <memory>
#include <string>
#include <vector>

#include "gameplay/IParticleEffects.h"

class LightManager;
class ParticleSystem;
class ParticleAttractor;
class IParticleEmitter;

// The particle system as game objects see it: emitters and attractors by
// definition name, owned here until the objects destroy them, and one-shot
// effects at a point. Each emitter is a small handle over the system's own;
// an owner's rotation is read into it once a frame (syncOwners) so the
// emission turns with the object. Main thread only, but queueEmitter, which
// any thread may call.
class ParticleEffects : public IParticleEffects {
public:
    // lights: where bone effects take their light (null: they take none).
    explicit ParticleEffects(ParticleSystem& system, LightManager* lights = nullptr);
    ~ParticleEffects() override;
    ParticleEffects(const ParticleEffects&) = delete;
    ParticleEffects& operator=(const ParticleEffects&) = delete;

    // Before the system's update: owners' rotations into their emitters.
    void syncOwners();

    IEmitter* createEmitterAt(const std::wstring& name, const glm::dvec3& position) override;
    void destroyEmitter(IEmitter* emitter) override;
    void queueEmitter(const std::wstring& name, const glm::dvec3& position) override;
    IAttractor* createAttractor(const std::wstring& name) override;
    bool registerAttractor(IAttractor* attractor) override;
    void releaseAttractor(IAttractor* attractor) override;
    void destroyAttractor(IAttractor* attractor) override;
    std::unique_ptr<IBoneEffects> createBoneEffects(const IBoneEffects::Definition& definition) override;

    size_t getEmitterCount() const { return emitters.size(); }
    size_t getAttractorCount() const { return attractors.size(); }

private:
    class Handle;
    ParticleAttractor* find(IAttractor* attractor) const;

    ParticleSystem& system;
    LightManager* lights;
    std::vector<std::unique_ptr<Handle>> emitters;
    std::vector<std::unique_ptr<ParticleAttractor>> attractors;
};
