/*
 * Keeps one attractor's values in a record and decides which record that is. While a slot is held,
 * the setters write straight into the slot's record; otherwise they write into the attractor's
 * own. A handle index of 0 means no slot. registerWith() copies strengths and movement type but no
 * position or transform, so those have to be set after registering.
 */
#include "environment/ParticleAttractor.h"

#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/KeyTable.h"
#include "environment/IParticleService.h"
#include "render/BaseCamera.h"

namespace {
AttractorRecord recordOf(const ParticleAttractor& a) {
    AttractorRecord r;
    for (int i = 0; i < 3; ++i) {
        r.accelerationStrength[i] = a.accelerationStrength[i];
        r.velocityStrength[i] = a.velocityStrength[i];
    }
    r.movementType = a.movementType;
    return r;
}
}

ParticleAttractor::ParticleAttractor() {
    handle.record = &own;
}

ParticleAttractor::ParticleAttractor(const ParticleAttractor& other)
    : IAttractor(),
      name(other.name),
      accelerationStrength(other.accelerationStrength),
      velocityStrength(other.velocityStrength),
      movementType(other.movementType) {
    // The handle is not copied: two attractors holding one slot would both give it back. Built in
    // the body, once the members it reads are initialised.
    own = recordOf(*this);
    handle.record = &own;
}

// While a slot is held the service has to outlive the attractor, since it is called here.
ParticleAttractor::~ParticleAttractor() {
    if (handle.index != 0)
        unregister();
}

void ParticleAttractor::parse(DataBlock& block) {
    name = block.name;
    // A value other than these two leaves the movement type as it was.
    block.stringCallback = [this](const std::wstring& key, const std::wstring& value) {
        if (key != L"movementType")
            return;
        if (value == L"acceleration")
            movementType = 1;
        else if (value == L"velocity")
            movementType = 2;
    };
    block.vec3Callback = [this](const std::wstring& key, float x, float y, float z) {
        static const KeyRow<ParticleAttractor, glm::vec3> strengths[] = {
            {L"accelerationStrength", &ParticleAttractor::accelerationStrength},
            {L"velocityStrength", &ParticleAttractor::velocityStrength},
        };
        assignByKey(*this, strengths, key, glm::vec3(x, y, z));
    };
    block.process();
    // The callbacks capture this, so they are cleared before the block can outlive the attractor.
    block.stringCallback = nullptr;
    block.vec3Callback = nullptr;
    // Only the own record is refreshed; a slot already held keeps its old strengths until the
    // attractor registers again.
    own = recordOf(*this);
}

bool ParticleAttractor::registerWith(IParticleService& particles) {
    // Gives the old slot back first, so that it is not lost and can be taken again at once.
    if (handle.index != 0)
        unregister();
    AttractorSlots::Handle taken;
    if (particles.addAttractor(recordOf(*this), taken)) {
        handle = taken;
        record = taken.record;
        service = &particles;
        return true;
    }
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityWarning,
                                                     L"Error registering particle attractor.\n");
    handle = {0, &particles.scratchAttractor()};
    return false;
}

void ParticleAttractor::unregister() {
    if (handle.index != 0 && service) {
        // The slot's record is the system's from now on: keep writing ours.
        own = *record;
        service->removeAttractor(handle.index);
    }
    record = &own;
    handle = {0, &own};
    service = nullptr;
}

glm::dvec3 ParticleAttractor::cameraPosition() const {
    if (cameraOverride)
        return *cameraOverride;
    // Without a camera the origin is used, which makes the stored position the world position.
    const BaseCamera* camera = EngineGlobals::getInstance()->camera;
    return camera ? camera->position : glm::dvec3(0.0);
}

void ParticleAttractor::setPosition(const glm::dvec3& position, bool add) {
    // A displacement is the same in world and camera-relative space, so the camera is not
    // subtracted.
    if (add) {
        for (int i = 0; i < 3; ++i)
            record->position[i] += float(position[i]);
        return;
    }
    // Subtracted in double before narrowing: position 100002 with the camera at 100000.5 stores
    // exactly 1.5.
    const glm::dvec3 camera = cameraPosition();
    for (int i = 0; i < 3; ++i)
        record->position[i] = float(position[i] - camera[i]);
}

void ParticleAttractor::setSettingPosition(const glm::vec3& cameraRelative) {
    for (int i = 0; i < 3; ++i)
        record->position[i] = cameraRelative[i];
}

void ParticleAttractor::setTransform(const glm::mat4& transform) {
    // The transform must be invertible; one with a zero scale has no inverse.
    const glm::mat4 inverse = glm::inverse(transform);
    std::memcpy(record->inverseWorld, glm::value_ptr(inverse), sizeof record->inverseWorld);
}
