#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/System.h"
#include "environment/EmitterEntry.h"
#include "environment/IParticleEmitter.h"
#include "environment/ParticleRecord.h"

class DataBlock;
class LightManager;
class ParticleLibrary;
struct PointLight;

// Produces GPU particles: one or more entries, each naming a particle kind
// and saying where, how often and how fast its particles appear; it may
// carry a point light. Definitions come from "FX/Emitters/"; the particle
// system hands out copies of them. Main thread only.
class Emitter : public System, public IParticleEmitter {
public:
    enum Kind { Burst = 0, Timed = 1, Endless = 2 };

    Emitter() = default;
    ~Emitter() override;

    // Reads an emitter block; rateScale multiplies every "rate".
    void parse(DataBlock& block, float rateScale = 1.0f);
    // Seconds for the windows, the particle kinds and the orientations.
    void finishDefinition(const ParticleLibrary& library);
    // A running copy: the entries shared, the states and the light its own.
    std::unique_ptr<Emitter> copy() const;

    // dt: the frame delta times the timer's scale.
    void update(float dt);
    // Appends this frame's particles; camera: the current camera position.
    void emit(std::vector<ParticleRecord>& list, uint32_t first, uint32_t max, float dt, const glm::dvec3& camera,
              std::mt19937& random);

    // IParticleEmitter
    void setEmitting(bool on) override;
    bool isEmitting() const override { return emitting; }
    void setPosition(const glm::dvec3& p) override;
    void setRotation(const glm::quat& q) override { rotation = q; }
    void setParentRotation(const glm::quat* q) override { parentRotation = q; }
    void setScale(float s) override { scale = s; }
    void setAttractorSlot(uint32_t slot) override { attractorSlot = slot; }
    void setAttachmentOffset(const glm::vec3& offset) override { attachmentOffset = offset; }
    const std::wstring& getName() const override { return name; }

    // Where switched-on emitters that emit light take their light from.
    void setLights(LightManager* manager) { lights = manager; }
    void resolveParticles(const ParticleLibrary& library);

    std::wstring name;
    int kind = Timed;
    float lifespan = 0.0f;
    float age = 0.0f;
    float scale = 1.0f;
    bool emitting = true;
    uint32_t attractorSlot = 0;
    glm::vec3 attachmentOffset{0.0f};
    glm::vec3 previousRelative{0.0f};
    glm::dvec3 position{0.0};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::quat* parentRotation = nullptr;
    std::vector<std::shared_ptr<EmitterEntry>> entries;
    std::vector<EmitterEntryState> states;

    bool emitsLight = false;
    float lightRadius = 0.0f;
    glm::vec3 lightColor{1.0f};
    glm::vec3 lightOffset{0.0f};
    PointLight* light = nullptr;

private:
    void advanceEntry(const EmitterEntry& entry, EmitterEntryState& state, float dt) const;
    // How many particles of the entry this frame owes.
    int countFor(const EmitterEntry& entry, EmitterEntryState& state, float dt);
    glm::vec3 shapeOffset(const EmitterEntry& entry, EmitterEntryState& state, float dt, std::mt19937& random) const;
    void releaseLight();

    LightManager* lights = nullptr;
};
