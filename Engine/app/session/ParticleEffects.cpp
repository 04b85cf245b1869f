/*
 * Gives game objects handles to emitters and attractors and keeps both in lists until they are
 * destroyed by address or this object ends. Calls on an emitter handle pass to the system's
 * emitter, except for the owner, the bone index and the held flag, which the handle keeps. An
 * owner's rotation is copied into the handle, and the emitter reads that copy through a pointer,
 * so syncOwners has to run before the system's update.
 */
#include "app/session/ParticleEffects.h"

#include <algorithm>

#include "app/session/BoneEffects.h"
#include "environment/IParticleEmitter.h"
#include "environment/ParticleAttractor.h"
#include "environment/ParticleSystem.h"
#include "gameplay/GameObject.h"

// One emitter of the system as an object drives it.
class ParticleEffects::Handle : public IEmitter {
public:
    explicit Handle(IParticleEmitter& e) : emitter(e) {}

    void setEmitting(bool on) override { emitter.setEmitting(on); }
    bool isEmitting() const override { return emitter.isEmitting(); }
    void setOffset(const glm::vec4& offset) override { emitter.setAttachmentOffset(glm::vec3(offset)); }
    void setScale(float scale) override { emitter.setScale(scale); }
    // A handed-out slot is 1..127; -1 (none) leaves the base slot 0.
    void setAttractorSlot(int slot) override { emitter.setAttractorSlot(slot > 0 ? uint32_t(slot) : 0u); }
    void setBoneIndex(int bone) override { boneIndex = bone; }
    void setPosition(const glm::dvec3& position) override { emitter.setPosition(position); }
    void setRotation(const glm::quat& rotation) override { emitter.setRotation(rotation); }
    // The emitter gets the address of the handle's own copy, not of the object's rotation. That
    // address stays put because handles live behind unique_ptr, even when the list grows. The
    // owner is read again at each sync, so it must be replaced or set to null before the object
    // dies.
    void setOwner(GameObject* newOwner) override {
        owner = newOwner;
        if (owner) {
            ownerRotation = owner->getRotation();
            emitter.setParentRotation(&ownerRotation);
        } else {
            emitter.setParentRotation(nullptr);
        }
    }
    void setHeldFlag(bool value) override { held = value; }
    bool isHeld() const override { return held; }

    void sync() {
        if (owner)
            ownerRotation = owner->getRotation();
    }

    IParticleEmitter& emitter;
    GameObject* owner = nullptr;
    glm::quat ownerRotation{1.0f, 0.0f, 0.0f, 0.0f};
    int boneIndex = -1;
    bool held = false;
};

ParticleEffects::ParticleEffects(ParticleSystem& system, LightManager* lights) : system(system), lights(lights) {}

ParticleEffects::~ParticleEffects() {
    // Emitters go before their handles, because an emitter may still point at a handle's rotation.
    for (auto& h : emitters)
        system.destroyEmitter(&h->emitter);
    emitters.clear();
    attractors.clear();  // each gives its slot back
}

void ParticleEffects::syncOwners() {
    for (auto& h : emitters)
        h->sync();
}

IEmitter* ParticleEffects::createEmitterAt(const std::wstring& name, const glm::dvec3& position) {
    IParticleEmitter* e = system.createEmitterAt(name, position);
    if (!e)
        return nullptr;
    // The handle is made once the emitter exists, so a name the system makes nothing for leaves no
    // entry behind.
    emitters.push_back(std::make_unique<Handle>(*e));
    return emitters.back().get();
}

void ParticleEffects::destroyEmitter(IEmitter* emitter) {
    auto it = std::find_if(emitters.begin(), emitters.end(), [&](const auto& h) { return h.get() == emitter; });
    if (it == emitters.end())
        return;
    system.destroyEmitter(&(*it)->emitter);
    emitters.erase(it);
}

void ParticleEffects::queueEmitter(const std::wstring& name, const glm::dvec3& position) {
    // No handle comes back: the effect cannot be moved or stopped from here.
    system.queueEmitter(position, name);
}

IAttractor* ParticleEffects::createAttractor(const std::wstring& name) {
    std::unique_ptr<ParticleAttractor> a = system.createAttractor(name);
    if (!a)
        return nullptr;
    attractors.push_back(std::move(a));
    return attractors.back().get();
}

ParticleAttractor* ParticleEffects::find(IAttractor* attractor) const {
    for (const auto& a : attractors)
        if (a.get() == attractor)
            return a.get();
    return nullptr;
}

bool ParticleEffects::registerAttractor(IAttractor* attractor) {
    ParticleAttractor* a = find(attractor);
    // False for an attractor not in the list as well as for one the system does not take.
    return a && a->registerWith(system);
}

void ParticleEffects::releaseAttractor(IAttractor* attractor) {
    // Gives up the registration but keeps the attractor in the list, so it can be registered
    // again.
    if (ParticleAttractor* a = find(attractor))
        a->unregister();
}

void ParticleEffects::destroyAttractor(IAttractor* attractor) {
    auto it = std::find_if(attractors.begin(), attractors.end(), [&](const auto& a) { return a.get() == attractor; });
    if (it != attractors.end())
        attractors.erase(it);
}

std::unique_ptr<IBoneEffects> ParticleEffects::createBoneEffects(const IBoneEffects::Definition& definition) {
    // The caller owns the result; it is in neither list here, so the destructor does not end it.
    return std::make_unique<BoneEffects>(definition, system, lights);
}
