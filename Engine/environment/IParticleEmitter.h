#pragma once
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

// What an owner (a placeable object, a character's bone) sets on an emitter
// it asked the particle effects for.
class IParticleEmitter {
public:
    virtual ~IParticleEmitter() = default;
    virtual void setEmitting(bool on) = 0;
    virtual bool isEmitting() const = 0;
    virtual void setPosition(const glm::dvec3& position) = 0;
    virtual void setRotation(const glm::quat& rotation) = 0;
    // The owner's rotation, read each emission; null: the emitter's own.
    virtual void setParentRotation(const glm::quat* rotation) = 0;
    // Multiplies radial radii and the light (the owner's scale).
    virtual void setScale(float scale) = 0;
    virtual void setAttractorSlot(uint32_t slot) = 0;
    virtual void setAttachmentOffset(const glm::vec3& offset) = 0;
    virtual const std::wstring& getName() const = 0;
};
