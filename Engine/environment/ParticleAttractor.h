#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "environment/AttractorRecord.h"
#include "environment/AttractorSlots.h"
#include "gameplay/IParticleEffects.h"

class DataBlock;
class IParticleService;

// Pulls or pushes particles: keeps the attractor record of the slot it holds
// current (camera-relative position, strengths, movement type, inverse
// world matrix). Definitions come from "FX/Attractors/"; the particle system
// hands out copies. Without a slot it writes into its own record, which the
// shaders never see. Main thread only.
class ParticleAttractor : public IAttractor {
public:
    ParticleAttractor();
    // A copy of a definition: name, strengths and movement type, a private
    // record and no slot.
    ParticleAttractor(const ParticleAttractor& other);
    ParticleAttractor& operator=(const ParticleAttractor&) = delete;
    ~ParticleAttractor() override;

    // Reads an attractor block: "movementType" ("acceleration" or
    // "velocity"), "accelerationStrength", "velocityStrength".
    void parse(DataBlock& block);

    // Takes the lowest free slot of the service; false (logged) when none is
    // free. The slot is given back by unregister or the destructor.
    bool registerWith(IParticleService& service);
    void unregister();

    // The position relative to the camera (add: moved by the value instead).
    void setPosition(const glm::dvec3& position, bool add);
    // Where the camera stands for positions given in the world; none: the
    // current camera of EngineGlobals.
    void setCameraPosition(const glm::dvec3* position) { cameraOverride = position; }

    // IAttractor
    int getSlot() const override { return handle.index == 0 ? -1 : int(handle.index); }
    void setBoneIndex(int bone) override { boneIndex = bone; }
    void setPosition(const glm::dvec3& position) override { setPosition(position, false); }
    void setSettingPosition(const glm::vec3& cameraRelative) override;
    void setTransform(const glm::mat4& transform) override;

    const AttractorRecord& getRecord() const { return *record; }
    int getBoneIndex() const { return boneIndex; }

    std::wstring name;
    glm::vec3 accelerationStrength{0.0f};
    glm::vec3 velocityStrength{0.0f};
    int32_t movementType = 1;

private:
    glm::dvec3 cameraPosition() const;

    AttractorRecord own;
    AttractorRecord* record = &own;
    AttractorSlots::Handle handle;
    IParticleService* service = nullptr;
    const glm::dvec3* cameraOverride = nullptr;
    int boneIndex = -1;
};
