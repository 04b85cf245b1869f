#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/System.h"
#include "gameplay/IBoneEffects.h"

class IParticleEmitter;
class LightManager;
class ParticleAttractor;
class ParticleSystem;
struct PointLight;

// Emitters, attractors and one point light riding on the bones of a
// character's animated model. Built from the character's definition, filled
// once from the model (attractors first, so emitter i can follow attractor
// i), moved with the bones every frame, switched with the model in use and
// started and stopped with the character's movement. Owns what it made.
// Main thread only.
class EmitterAttractorContainer : public System {
public:
    // What a character's definition names per model, and where the owner
    // stands this frame: the same the character hands its bone effects.
    using Definition = IBoneEffects::Definition;
    using Pose = IBoneEffects::Pose;
    struct Group {
        int bone = -1;
        std::vector<IParticleEmitter*> emitters;
        std::vector<std::unique_ptr<ParticleAttractor>> attractors;
        std::vector<glm::vec3> attractorOffsets;  // one per attractor, in the bone's frame
    };

    // lights: where the light is taken from (null: no light).
    EmitterAttractorContainer(const Definition& definition, ParticleSystem& particles, LightManager* lights);
    ~EmitterAttractorContainer() override;
    EmitterAttractorContainer(const EmitterAttractorContainer&) = delete;
    EmitterAttractorContainer& operator=(const EmitterAttractorContainer&) = delete;

    void attachAttractors(const IAnimatedObjectModel& model);
    // Afterwards the container is active.
    void attachEmitters(const IAnimatedObjectModel& model);
    // The owner's rotation, read by every emitter at each emission.
    void setOwner(const glm::quat* rotation);
    void updateTransforms(const IAnimatedObjectModel& model, const Pose& pose);

    // All on and the light as defined; all off and no light.
    void enableAll();
    void disableAll();
    void start();
    void stop();

    bool isActive() const { return active; }
    const std::vector<Group>& getGroups() const { return groups; }
    // The slot of each attached attractor (0 when it holds none), in order.
    const std::vector<uint32_t>& getPairing() const { return pairing; }
    void clearPairing() { pairing.clear(); }
    const PointLight* getLight() const { return light; }

private:
    // Entry i of names on bone bones[i], into that bone's group; an entry
    // without a bone, or whose bone the model lacks, is logged and skipped.
    using AttachOne = std::function<void(size_t i, int bone, Group& group)>;
    void attachEach(const IAnimatedObjectModel& model, const std::vector<std::wstring>& names,
                    const std::vector<std::wstring>& bones, const wchar_t* desync, const wchar_t* missing,
                    const AttachOne& attach);
    Group& groupOf(int bone);
    void switchAll(bool on);
    void releaseLight();

    Definition definition;
    ParticleSystem& particles;
    LightManager* lights;
    std::vector<Group> groups;
    std::vector<uint32_t> pairing;
    bool active = false;
    const bool lightDefined;
    PointLight* light = nullptr;
};
