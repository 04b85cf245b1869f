#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

#include "environment/AttractorSlots.h"
#include "environment/IParticleEmitter.h"

// What game objects ask of the particle system: emitters by definition name
// (owned by the system, destroyed through it), one-shot effects at a point
// from any thread, and attractor slots. Positions are world positions.
class IParticleService {
public:
    virtual ~IParticleService() = default;
    // Null when no emitter definition has the name. The emitter emits until
    // its kind stops it or the caller switches it off.
    virtual IParticleEmitter* createEmitter(const std::wstring& name) = 0;
    virtual IParticleEmitter* createEmitterAt(const std::wstring& name, const glm::dvec3& position) = 0;
    // An emitter the system did not hand out is left alone.
    virtual void destroyEmitter(IParticleEmitter* emitter) = 0;
    // Any thread: the emitter starts in the next update and is destroyed
    // once it stops emitting.
    virtual void queueEmitter(const glm::dvec3& position, const std::wstring& name) = 0;
    // False when every slot is taken (the handle is then untouched).
    virtual bool addAttractor(const AttractorRecord& record, AttractorSlots::Handle& handle) = 0;
    virtual void removeAttractor(uint32_t index) = 0;
    // Where an attractor writes while it holds no slot.
    virtual AttractorRecord& scratchAttractor() = 0;
};
