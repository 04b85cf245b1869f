#pragma once
#include <deque>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "environment/CloudKindRecord.h"
#include "environment/CloudParticleRecord.h"
#include "render/ForwardLighting.h"
#include "render/StructuredBuffer.h"

class CloudLibrary;
class Renderer;
class Shader;
class ShaderPass;
class ShaderVariable;
class TextureArray;
struct FrameView;
struct SkyState;
namespace gpu {
class DepthStencilState;
}

// The sky's 3-D clouds: a ring of textured quads on the GPU. The clouds are
// spawned once around the camera from the cloud types of a sky state; new
// particles reach the GPU at most kAdditions a frame (the rest wait in a
// queue); compute passes of "Shaders/CloudProcess.hlsl" add and move them
// and sort a second index list one bitonic step a frame, which replaces the
// drawn list once the sort is complete and then rests; a last pass gathers
// the drawn list's puffs that can cover a pixel, in order, with the instance
// count of the draw, and "Shaders/CloudDraw.hlsl" draws those far to near:
// the vertices of the puffs behind or beside the camera are never shaded,
// and each quad is cut to where its texture has opacity.
// Main thread only.
class CloudSystem {
public:
    static constexpr uint32_t kMaxParticles = 16384;
    static constexpr uint32_t kAdditions = 128;
    static constexpr int kCloudCount = 400;
    static constexpr float kSortRest = 5.0f;  // seconds between sorts
    static constexpr float kFarPlane = 1500.0f;
    static constexpr uint32_t kBoundLevels = 8;  // as "Shaders/CloudDraw.hlsl" reads them

    // What one frame's draw reads besides the particles.
    struct Lighting {
        float brightness = 1.0f;  // from the time of day
        float sunHeight = 0.0f;
        glm::vec3 sunColor{1.0f};
    };

    // renderer: its rasterizer states (null: the device's defaults).
    CloudSystem(const CloudLibrary& library, Renderer* renderer);
    ~CloudSystem();
    CloudSystem(const CloudSystem&) = delete;
    CloudSystem& operator=(const CloudSystem&) = delete;

    // The projection from the window's field of view, aspect and near plane
    // with the far plane at kFarPlane, in the renderer's 0..1 depth range;
    // the shaders, buffers and texture array (none without a device).
    void initialize(const FrameView& view);
    // Fills the additions and the queue with cloudCount clouds of the
    // state's cloud types around the camera; false (logged) when the state
    // names none.
    bool spawn(const SkyState& state, const glm::dvec3& camera, std::mt19937& random, int cloudCount = kCloudCount);
    // One frame: prepare, then drawPrepared. view: the camera's rotation
    // (positions are camera-relative).
    void frame(float dt, const glm::dvec3& camera, const glm::mat4& view, const Lighting& light);
    // The frame's compute: upload, simulation, the gather of what the draw
    // shades, and sort pacing. Run before the frame's passes are queued: on a
    // software rasterizer a dispatch waits for every pass queued before it.
    void prepare(float dt, const glm::dvec3& camera, const glm::mat4& view);
    // The draw of what the last prepare gathered; once per prepare.
    void drawPrepared(const Lighting& light);
    bool isPrepared() const { return prepared; }
    // "Reload Sky": the draw shader released and loaded again.
    void reloadDrawShader(bool pressed);

    const glm::mat4& getProjection() const { return projection; }
    const std::vector<CloudParticleRecord>& getFrameAdditions() const { return additions; }
    size_t getPendingCount() const { return pending.size(); }
    uint32_t getNextParticleIndex() const { return nextParticleIndex; }
    // The records of the last upload (kAdditions of them, fillers included).
    const std::vector<CloudParticleRecord>& getUploaded() const { return uploaded; }
    StructuredBuffer<CloudParticleRecord>& getParticleBuffer() { return particles; }
    // 0: the first index list is drawn, 1: the second.
    int getDrawnList() const { return drawnList; }
    size_t getSortStepCount() const { return sortSteps.size(); }
    // The drawn index list as the GPU holds it; false without a device.
    bool readDrawnList(std::vector<uint32_t>& out) const;
    // The last frame's gathered list, as many entries as its draw's
    // instances; false without a device.
    bool readGatheredList(std::vector<uint32_t>& out) const;

private:
    void createBuffers();
    void createTextures();
    bool sortStep();
    void loadDrawShader();
    void upload();
    void process(float dt, const glm::vec3& movement, uint32_t first, bool added);
    bool gather(const glm::mat4& projectionView);
    void draw(const glm::mat4& view, const Lighting& light, const glm::vec3& movement, float dt);

    const CloudLibrary& library;
    Renderer* renderer;
    glm::mat4 projection{1.0f};
    std::vector<CloudParticleRecord> additions;
    std::vector<CloudParticleRecord> uploaded;
    std::deque<CloudParticleRecord> pending;
    uint32_t nextParticleIndex = 0;
    glm::dvec3 lastCamera{0.0};
    bool haveCamera = false;
    // What the last prepare left for its draw.
    bool prepared = false, gatheredForDraw = false;
    glm::mat4 preparedView{1.0f};
    glm::vec3 preparedMovement{0.0f};
    float preparedDt = 0.0f;

    std::vector<std::pair<uint32_t, uint32_t>> sortSteps;  // (j, k) of a full bitonic sort
    size_t sortCursor = 0;
    float sortTimer = 0.0f;
    int drawnList = 0;

    Shader* processShader = nullptr;
    Shader* drawShader = nullptr;
    ForwardLighting lighting;
    ShaderPass *addPass = nullptr, *advancePass = nullptr, *sortPass = nullptr, *gatherPass = nullptr,
               *drawPass = nullptr;
    StructuredBuffer<CloudParticleRecord> particles;
    StructuredBuffer<CloudParticleRecord> newParticles;
    StructuredBuffer<CloudKindRecord> kindBuffer;
    StructuredBuffer<uint32_t> indexLists[2];
    StructuredBuffer<uint32_t> gathered;
    StructuredBuffer<uint32_t> drawArguments;  // as an indirect draw reads them
    std::unique_ptr<TextureArray> textures;
    // Each slice's AlphaBounds, kBoundLevels a slice (the last level's
    // repeated), where the draw cuts each puff's quad to.
    StructuredBuffer<glm::vec4> textureBounds;
    float textureSize = 0.0f;  // of the array's finest level
    std::shared_ptr<gpu::DepthStencilState> depthTestOnly;
};
