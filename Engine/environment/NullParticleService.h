#pragma once
#include "environment/IParticleService.h"

// No particles (a world without a device): nothing is made, slots are kept
// so that attractor bookkeeping still behaves.
class NullParticleService : public IParticleService {
public:
    IParticleEmitter* createEmitter(const std::wstring&) override { return nullptr; }
    IParticleEmitter* createEmitterAt(const std::wstring&, const glm::dvec3&) override { return nullptr; }
    void destroyEmitter(IParticleEmitter*) override {}
    void queueEmitter(const glm::dvec3&, const std::wstring&) override {}
    bool addAttractor(const AttractorRecord& record, AttractorSlots::Handle& handle) override {
        return slots.add(record, handle);
    }
    void removeAttractor(uint32_t index) override { slots.remove(index); }
    AttractorRecord& scratchAttractor() override { return slots.scratch(); }

private:
    AttractorSlots slots;
};
