#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/System.h"

class IAnimatedObjectModel;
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
    struct Definition {
        std::vector<std::wstring> emitterNames;
        std::vector<std::string> emitterBones;
        std::vector<glm::vec3> emitterOffsets;  // one per emitter name (missing: none)
        std::vector<std::wstring> attractorNames;
        std::vector<std::string> attractorBones;
        bool light = false;
        float lightRadius = 0.0f;
        glm::vec3 lightColor{0.0f};
        glm::vec3 lightOffset{0.0f};
    };
    // Where the owner stands this frame.
    struct Pose {
        glm::dvec3 position{0.0};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float scale = 1.0f;
        float definitionScale = 1.0f;
        // How far a bone's position is lowered (the owner's capsule radius
        // plus half its height, less 0.04).
        double lowerBy = 0.0;
    };
    struct Group {
        int bone = -1;
        std::vector<IParticleEmitter*> emitters;
        std::vector<std::unique_ptr<ParticleAttractor>> attractors;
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
    int findBone(const IAnimatedObjectModel& model, size_t i, const std::vector<std::wstring>& names,
                 const std::vector<std::string>& bones, const wchar_t* desync, const wchar_t* missing) const;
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
