#pragma once
#include <algorithm>
#include <glm/vec3.hpp>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/System.h"
#include "environment/AttractorSlots.h"
#include "environment/IParticleService.h"
#include "environment/ParticleLibrary.h"
#include "environment/ParticleRecord.h"
#include "render/ForwardLighting.h"
#include "render/IWorldSecondaryRenderable.h"
#include "render/StructuredBuffer.h"

class Emitter;
class LightManager;
class ParticleAttractor;
class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
class TextureArray;

// The one owner of the world's GPU particles: a ring of particle records
// simulated and sorted by compute passes and drawn in the forward pass, the
// particle library and its atlas, the emitter definitions of "FX/Emitters/"
// and the emitters made from them, the attractor slots and a queue of
// one-shot emitter requests that any thread may fill. Everything else runs
// on the main thread.
class ParticleSystem : public System, public IWorldSecondaryRenderable, public IParticleService {
public:
    struct Limits {
        uint32_t count = 16384, root = 128, additions = 512;
    };
    // From the user setting particleLimit (0..3; others clamp).
    static Limits limitsFor(int level);

    // renderer: the frame whose camera, lights and depth the particles use
    // (null: no draw, no lights).
    explicit ParticleSystem(Renderer* renderer = nullptr);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Folders empty: "FX/Particles/", "FX/Emitters/" and "FX/Attractors/"
    // through the asset folders. Runs again on "Reload Particles".
    void initialize(const std::wstring& particleFolder = L"", const std::wstring& emitterFolder = L"",
                    const std::wstring& attractorFolder = L"");
    void reloadParticles(bool pressed);

    // The frame's step: requests, emission, upload, simulation and sort.
    // dt: frame delta times the time scale; camera: world position.
    void update(float dt, const glm::dvec3& camera);
    void draw(const glm::mat4& view, const glm::mat4& projection) override;
    const char* stepName() const override { return "particles"; }

    // IParticleService
    IParticleEmitter* createEmitter(const std::wstring& name) override;
    IParticleEmitter* createEmitterAt(const std::wstring& name, const glm::dvec3& position) override;
    void destroyEmitter(IParticleEmitter* emitter) override;
    void queueEmitter(const glm::dvec3& position, const std::wstring& name) override;
    bool addAttractor(const AttractorRecord& record, AttractorSlots::Handle& handle) override;
    void removeAttractor(uint32_t index) override;
    AttractorRecord& scratchAttractor() override { return attractors.scratch(); }

    // A copy of the attractor definition (the caller owns it); null when no
    // definition has the name.
    std::unique_ptr<ParticleAttractor> createAttractor(const std::wstring& name) const;
    bool hasAttractorDefinition(const std::wstring& name) const { return attractorTemplates.count(name) != 0; }
    const AttractorSlots& getAttractorSlots() const { return attractors; }

    const ParticleLibrary& getLibrary() const { return library; }
    const Limits& getLimits() const { return limits; }
    uint32_t getFirstParticleIndex() const { return firstParticleIndex; }
    // Records emitted by the last update (after the per-frame cap).
    uint32_t getLastEmitted() const { return lastEmitted; }
    // No particle can be alive: every one emitted has outlived its life and
    // the lives of the kinds it switches to. The frame then skips the
    // particles' compute passes and their draw, which would change nothing.
    bool isQuiet() const { return quiet; }
    // The longest a particle can go on from its record: its remaining life
    // and the whole life of every kind its kind switches to in turn
    // (unbounded when the switches come round in a loop).
    float lifeBound(const ParticleRecord& record) const;
    // The last upload: the emitted records, padded with free ones.
    const std::vector<ParticleRecord>& getUploadedRecords() const { return newParticles; }
    size_t getEmitterCount() const { return emitters.size(); }
    bool hasEmitterDefinition(const std::wstring& name) const { return templates.count(name) != 0; }
    StructuredBuffer<ParticleRecord>& getParticleBuffer() { return particles; }
    StructuredBuffer<uint32_t>& getIndexBuffer() { return indices; }
    // The index buffer holds every ring slot, the live ones first, farthest
    // first. Its live entries, which the draw reads: as many as its
    // instances; false without a device or a gather.
    bool readLiveList(std::vector<uint32_t>& out) const;
    // Entries a group sorts in its shared memory: 4096 keys and indices
    // fill the 32 KiB a compute group is sure to have.
    uint32_t sortBlock() const { return std::min(limits.count, 4096u); }

private:
    struct Request {
        std::wstring name;
        glm::dvec3 position;
    };
    void loadEmitterTemplates(const std::wstring& folder);
    void loadAttractorTemplates(const std::wstring& folder);
    void createGpuResources();
    void runComputePasses(float dt, const glm::vec3& movement);
    bool gatherLive();
    std::mt19937& random();

    Renderer* renderer;
    Limits limits;
    float rateScale = 1.0f;
    ParticleLibrary library;
    std::unordered_map<std::wstring, std::unique_ptr<Emitter>> templates;
    std::vector<std::unique_ptr<Emitter>> emitters;
    std::unordered_map<std::wstring, std::unique_ptr<ParticleAttractor>> attractorTemplates;
    std::vector<Emitter*> autoDestroy;
    std::mutex requestLock;
    std::vector<Request> requests;
    AttractorSlots attractors;
    std::vector<ParticleRecord> newParticles;
    uint32_t firstParticleIndex = 0;
    uint32_t lastEmitted = 0;
    double clock = 0.0;    // seconds of frame time simulated
    double quietAt = 0.0;  // when the last particle emitted is dead for sure
    bool quiet = true;
    bool gathered = false;  // the last update laid out and counted the live slots
    // Shared-memory pairs each thread of a block sort compares a step.
    static constexpr uint32_t kSortPairsPerThread = 2;
    // The draw's four arguments and three group counts for each of the
    // sort's two kinds of dispatch at each of 32 section lengths.
    static constexpr uint32_t kDrawArgumentCount = 4 + 3 * 64;
    std::vector<std::pair<uint32_t, uint32_t>> sortSteps;
    bool havePreviousCamera = false;
    glm::dvec3 previousCamera{0.0};
    glm::vec3 movement{0.0f};
    float lastDt = 0.0f;
    std::mt19937 ownRandom{5489u};

    Shader* modifyShader = nullptr;
    Shader* drawShader = nullptr;
    // Gathers the live entries of the sorted list before the draw, which
    // then shades only those: most of the ring is free most of the time.
    Shader* gatherShader = nullptr;
    ShaderPass *copyPass = nullptr, *simulatePass = nullptr, *sortPass = nullptr, *sortBlockPass = nullptr,
               *drawPass = nullptr, *gatherPass = nullptr;
    ShaderVariable *movementVar = nullptr, *firstIndexVar = nullptr, *timeVar = nullptr, *sortJVar = nullptr,
                   *sortKVar = nullptr;
    StructuredBuffer<ParticleRecord> particles;
    StructuredBuffer<ParticleRecord> newParticleBuffer;
    StructuredBuffer<ParticleLibraryRecord> libraryBuffer;
    StructuredBuffer<AttractorRecord> attractorBuffer;
    StructuredBuffer<uint32_t> indices;
    StructuredBuffer<uint32_t> drawArguments;  // as an indirect draw reads them
    std::unique_ptr<TextureArray> textures;
    std::unique_ptr<TextureArray> normalMaps;
    ForwardLighting lighting;
};
