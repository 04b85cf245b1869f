#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>

#include "gameplay/IBoneEffects.h"

class GameObject;

// One particle emitter as objects drive it.
class IEmitter {
public:
    virtual ~IEmitter() = default;
    virtual void setEmitting(bool on) = 0;
    virtual bool isEmitting() const = 0;
    virtual void setOffset(const glm::vec4& offset) = 0;
    virtual void setScale(float scale) = 0;
    virtual void setAttractorSlot(int slot) = 0;
    virtual void setBoneIndex(int bone) = 0;
    virtual void setPosition(const glm::dvec3& position) = 0;
    virtual void setRotation(const glm::quat& rotation) = 0;
    virtual void setOwner(GameObject* owner) = 0;
    virtual void setHeldFlag(bool held) = 0;
    virtual bool isHeld() const = 0;
};

// One particle attractor; its slot is -1 while unregistered.
class IAttractor {
public:
    virtual ~IAttractor() = default;
    virtual int getSlot() const = 0;
    virtual void setBoneIndex(int bone) = 0;
    virtual void setPosition(const glm::dvec3& position) = 0;
    virtual void setSettingPosition(const glm::vec3& cameraRelative) = 0;
    virtual void setTransform(const glm::mat4& transform) = 0;
};

// The particle system as objects use it. Emitters and attractors it makes
// stay its own until destroyEmitter or destroyAttractor.
class IParticleEffects {
public:
    virtual ~IParticleEffects() = default;
    // Null when no emitter template has the name.
    virtual IEmitter* createEmitterAt(const std::wstring& name, const glm::dvec3& position) = 0;
    virtual void destroyEmitter(IEmitter* emitter) = 0;
    // A one-shot emitter made during the next update.
    virtual void queueEmitter(const std::wstring& name, const glm::dvec3& position) = 0;
    // Null when no attractor template has the name.
    virtual IAttractor* createAttractor(const std::wstring& name) = 0;
    // Takes a slot (of 127); false when every slot is taken.
    virtual bool registerAttractor(IAttractor* attractor) = 0;
    // Gives the slot back (the slot becomes -1); nothing when it holds none.
    virtual void releaseAttractor(IAttractor* attractor) = 0;
    // Releases the slot and deletes the attractor.
    virtual void destroyAttractor(IAttractor* attractor) = 0;
    // The effects a character carries on the bones of one of its models;
    // null when this provider has none.
    virtual std::unique_ptr<IBoneEffects> createBoneEffects(const IBoneEffects::Definition& definition) = 0;
};
