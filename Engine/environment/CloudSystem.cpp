/*
 * Keeps a ring of cloud particles on the GPU, which compute passes move, add to, sort and gather
 * for one indirect draw. spawn makes particles on the CPU; prepare uploads one batch of them, runs
 * process and gather, and may take a sort step; drawPrepared then draws the gathered list. Two
 * index lists swap roles, one being drawn while the other is sorted over many frames. spawn and
 * prepare share lastCamera, from which the movement is measured. initialize has to come first, as
 * it creates the shaders and buffers without which the passes are skipped.
 */
#include "environment/CloudSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "environment/CloudLibrary.h"
#include "environment/CloudShape.h"
#include "environment/ParticleRing.h"
#include "environment/SkyState.h"
#include "render/D3DGlobals.h"
#include "render/FrameView.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ShaderPass.h"
#include "render/ShaderVariable.h"
#include "render/TextureArray.h"

namespace {
constexpr int kCloudChannel = 20;  // the log shows it as "Unknown"

void logError(const wchar_t* text) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityError, L"%s", text);
}

float real(std::mt19937& random, float a, float b) {
    return std::uniform_real_distribution<float>(a, b)(random);
}
// Both ends can come up, so callers pass the count less one; real leaves out its upper end.
int integer(std::mt19937& random, int a, int b) {
    return std::uniform_int_distribution<int>(a, b)(random);
}

// A missing shader or a name the shader does not have is passed over in silence.
template <typename T>
void setIf(Shader* shader, const char* name, const T& value) {
    if (!shader)
        return;
    if (ShaderVariable* v = shader->getConstantBufferVariable(name))
        v->set(value);
}
// Unlike setIf this goes straight through the shader pointer, so the caller has to check it first.
void bindSRV(Shader* shader, const char* name, gpu::ShaderResourceView* view) {
    if (SRVCell* c = shader->getSRVVariable(name))
        c->view = view;
}
void bindUAV(Shader* shader, const char* name, gpu::UnorderedAccessView* view) {
    if (UAVCell* c = shader->getUAVVariable(name))
        c->view = view;
}
}

// The sort steps depend only on kMaxParticles, so they are worked out once and sortStep walks
// through them.
CloudSystem::CloudSystem(const CloudLibrary& library, Renderer* renderer)
    : library(library), renderer(renderer), sortSteps(ParticleRing::bitonicSteps(kMaxParticles)) {
    additions.reserve(kAdditions);
}

CloudSystem::~CloudSystem() {
    if (ContentManager* content = EngineGlobals::getInstance()->contentManager) {
        if (processShader)
            content->release(processShader);
        if (drawShader)
            content->release(drawShader);
    }
}

// The projection is set before the device check, so it exists even where no GPU resources are
// made. A view without height takes aspect 1 instead of dividing by zero.
void CloudSystem::initialize(const FrameView& view) {
    // The renderer clips depth to 0..1: a -1..1 projection would lose the
    // near half of the range.
    const float aspect = view.height > 0.0f ? view.width / view.height : 1.0f;
    projection = glm::perspectiveRH_ZO(glm::radians(view.fov), aspect, view.nearPlane, kFarPlane);

    ShaderManager* shaders = EngineGlobals::getInstance()->shaderManager;
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (!D3DGlobals::getInstance()->device || !shaders || !content)
        return;
    // The shader takes its sizes from these defines, so they are set before it loads. The second
    // one holds the square root of the particle count, the same number process dispatches as
    // groups.
    shaders->setDefine("MAX_CLOUD_PARTICLE_COUNT", std::to_string(kMaxParticles));
    shaders->setDefine("SQUARE_OF_MAX_CLOUD_PARTICLE_COUNT", std::to_string(uint32_t(std::sqrt(kMaxParticles))));
    shaders->setDefine("MAX_CLOUD_PARTICLE_ADDITION_PER_FRAME", std::to_string(kAdditions));
    shaders->setDefine("HALF_MAX_CLOUD_PARTICLE_ADDITION_PER_FRAME", std::to_string(kAdditions / 2));
    processShader = content->load<Shader>("Shaders/CloudProcess.hlsl", true);
    if (processShader) {
        // The numbers follow the order of the passes in the shader: add, advance, sort, gather.
        // Reordering them there means changing them here.
        addPass = processShader->getPass(0);
        advancePass = processShader->getPass(1);
        sortPass = processShader->getPass(2);
        gatherPass = processShader->getPass(3);
    }
    loadDrawShader();
    createBuffers();
    createTextures();

    gpu::DepthStencilDesc d;
    d.depthFunc = gpu::ComparisonFunc::LessEqual;
    d.depthWrite = false;  // see-through: the terrain behind still counts
    depthTestOnly = D3DGlobals::getInstance()->device->createDepthStencilState(d);
}

// The pass and the lighting's variables belong to the shader just loaded, so both are looked up
// again with it. A failed load leaves drawPass null, which draw checks.
void CloudSystem::loadDrawShader() {
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    drawShader = content ? content->load<Shader>("Shaders/CloudDraw.hlsl", true) : nullptr;
    drawPass = drawShader ? drawShader->getPass(0) : nullptr;
    lighting.lookUp(drawShader);
}

void CloudSystem::reloadDrawShader(bool pressed) {
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (!pressed || !content || !D3DGlobals::getInstance()->device)
        return;
    // The old reference goes back before loadDrawShader overwrites the pointer, which would
    // otherwise lose it.
    if (drawShader)
        content->release(drawShader);
    // A shader that does not compile leaves the clouds undrawn until the
    // next reload.
    loadDrawShader();
    if (!drawPass)
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelRendering, ePriorityError,
                                                         L"Shaders/CloudDraw.hlsl did not load: no clouds drawn.\n");
}

void CloudSystem::createBuffers() {
    // newParticles is filled from the front of this same array, so kAdditions may not exceed
    // kMaxParticles.
    std::vector<CloudParticleRecord> initial(kMaxParticles, CloudParticleRecord::initial());
    if (!particles.create(kMaxParticles, initial.data(), gpu::Usage::Default))
        logError(L"Error creating sky particle list structured buffer.\n");
    // Dynamic, because upload maps this buffer from the CPU; the ring itself is written by compute
    // passes.
    if (!newParticles.create(kAdditions, initial.data(), gpu::Usage::Dynamic))
        logError(L"Error creating new sky particle list structured buffer.\n");
    std::vector<uint32_t> order(kMaxParticles);
    // Both lists begin by naming each ring slot once, in order, so the one drawn is complete
    // before a first sort has finished.
    for (uint32_t i = 0; i < kMaxParticles; ++i)
        order[i] = i;
    for (auto& list : indexLists)
        if (!list.create(kMaxParticles, order.data(), gpu::Usage::Default))
            logError(L"Error creating new sky particle index structured buffer.\n");
    if (!gathered.create(kMaxParticles, order.data(), gpu::Usage::Default))
        logError(L"Error creating the gathered sky particle index structured buffer.\n");
    // The arguments of an indirect draw: four vertices per instance, no instances, and both start
    // offsets zero. Nothing is drawn until gather has written a count into the second value.
    const uint32_t noInstances[4] = {4, 0, 0, 0};
    if (!drawArguments.create(4, noInstances, gpu::Usage::Default))
        logError(L"Error creating the sky particle draw arguments buffer.\n");
    std::vector<CloudKindRecord> kinds = library.getKinds();
    // Pads with null kinds to the fixed table size. kindIndexOf never goes past kMaxKinds, so this
    // cuts nothing off. The buffer is immutable, so the library must be loaded before initialize.
    kinds.resize(CloudLibrary::kMaxKinds, CloudKindRecord{});
    if (!kindBuffer.create(uint32_t(kinds.size()), kinds.data(), gpu::Usage::Immutable))
        logError(L"Error creating sky library particle data structured buffer.\n");
}

void CloudSystem::createTextures() {
    std::vector<std::vector<glm::vec4>> bounds;
    textures = TextureArray::fromImageFiles(library.getTextureFiles(), &bounds);
    const gpu::Resource* array = textures && textures->getSRV() ? textures->getSRV()->resource().get() : nullptr;
    if (array && array->kind() == gpu::Resource::Kind::Texture2D)
        textureSize = float(static_cast<const gpu::Texture2D*>(array)->desc().width);
    // A slice without levels is drawn whole.
    std::vector<glm::vec4> table;
    // The table is flat: slice 2, level 3 sits at 2 * kBoundLevels + 3. A slice with fewer levels
    // repeats its last one, so with 5 levels each later level gets entry 4. At least one slice is
    // written even when no image gave bounds, which keeps the buffer from being empty.
    for (size_t slice = 0; slice < std::max<size_t>(bounds.size(), 1); ++slice)
        for (uint32_t level = 0; level < kBoundLevels; ++level) {
            const bool known = slice < bounds.size() && !bounds[slice].empty();
            table.push_back(known ? bounds[slice][std::min<size_t>(level, bounds[slice].size() - 1)]
                                  : glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
        }
    if (!textureBounds.create(uint32_t(table.size()), table.data(), gpu::Usage::Immutable))
        logError(L"Error creating the sky particle texture bounds buffer.\n");
}

// Scatters cloudCount clouds around the camera and fills their mesh boxes with particles. True
// only means that the state names cloud types; no particle may have come of it when shapes, boxes
// or kinds are missing.
bool CloudSystem::spawn(const SkyState& state, const glm::dvec3& camera, std::mt19937& random, int cloudCount) {
    if (state.cloudTypes.empty()) {
        DebugOutput::getInstance()->printChannelPriority(kCloudChannel, ePriorityWarning,
                                                         L"No 3D clouds specified for current sky state: %s.\n",
                                                         state.name.c_str());
        return false;
    }
    // The positions below are relative to this camera, and prepare measures its next movement from
    // it.
    lastCamera = camera;
    haveCamera = true;
    additions.reserve(kAdditions);
    const int typeCount = int(state.cloudTypes.size());
    for (int c = 0; c < cloudCount; ++c) {
        glm::dvec3 centre;
        centre.x = camera.x + real(random, -1480.0f, 1480.0f);
        // The height hangs on the state and not on the camera: a cloudHeight of 500 gives centres
        // from 440 to 560.
        centre.y = state.cloudHeight + real(random, -60.0f, 60.0f);
        centre.z = camera.z + real(random, -1480.0f, 1480.0f);
        const CloudType* type = state.cloudTypes[typeCount > 1 ? size_t(integer(random, 0, typeCount - 1)) : 0];
        if (!type || !type->shape)
            continue;  // no shape: nothing to fill
        for (const CloudMesh& mesh : type->meshes) {
            const auto bounds = type->shape->getMeshBounds(mesh.name);
            if (!bounds || mesh.kinds.empty())
                continue;  // no box for the mesh: skipped
            const auto& b = *bounds;
            // A box from -2 to 6 in x has its middle at 2 and a half width of 4, so offsets run
            // from -4 to 4 around that middle.
            const glm::vec3 mid((b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f);
            const glm::vec3 half((b[3] - b[0]) * 0.5f, (b[4] - b[1]) * 0.5f, (b[5] - b[2]) * 0.5f);
            // A side without extent gives 0 and takes no random number.
            auto draw = [&random](float e) { return e > 0.0f ? real(random, -e, e) : 0.0f; };
            for (int32_t n = 0; n < mesh.density; ++n) {
                glm::vec3 offset;
                offset.z = draw(half.z);
                offset.y = draw(half.y);
                offset.x = draw(half.x);
                CloudParticleRecord r;
                // The sum is made in doubles and turned into floats only once the camera is
                // subtracted. Near 1,000,000 a float moves in steps of 0.0625, which would show as
                // jitter.
                const glm::dvec3 p = glm::dvec3(mid + offset) + centre - camera;
                for (int i = 0; i < 3; ++i) {
                    r.position[i] = float(p[i]);
                    r.offset[i] = offset[i];
                }
                // A box that is a single point would give a zero offset. The record gets one unit
                // down instead, while the position stays in the middle of the box.
                if (offset == glm::vec3(0.0f))
                    r.offset[1] = -1.0f;
                r.fade = 0.01f;
                r.velocity[2] = mesh.speed;
                const size_t k = mesh.kinds.size();
                // The kind is picked per particle, so one cloud mesh mixes the textures listed for
                // it.
                r.kind = int32_t(mesh.kinds[k > 1 ? size_t(integer(random, 0, int(k) - 1)) : 0]);
                // What does not fit the next batch queues in pending, in order. With two and a
                // half times kAdditions particles, two calls of prepare upload full batches and
                // the third a half batch padded with filler.
                if (additions.size() < kAdditions)
                    additions.push_back(r);
                else
                    pending.push_back(r);
            }
        }
    }
    return true;
}

// Runs both halves in one go. Called apart, prepare must come first, since drawPrepared uses the
// view, movement and time it stored.
void CloudSystem::frame(float dt, const glm::dvec3& camera, const glm::mat4& view, const Lighting& light) {
    prepare(dt, camera, view);
    drawPrepared(light);
}

void CloudSystem::drawPrepared(const Lighting& light) {
    if (!prepared)
        return;
    // Cleared before drawing, so one prepare is drawn at most once.
    prepared = false;
    if (gatheredForDraw)
        draw(preparedView, light, preparedMovement, preparedDt);
}

void CloudSystem::prepare(float dt, const glm::dvec3& camera, const glm::mat4& view) {
    uint32_t n = uint32_t(additions.size());
    // upload copies exactly kAdditions records, so a partial batch is filled up. From here n is
    // either 0 or kAdditions, and the filler takes ring slots like other particles.
    if (n > 0 && n < kAdditions) {
        additions.resize(kAdditions, CloudParticleRecord::filler());
        n = kAdditions;
    }
    const bool added = n > 0;
    if (added) {
        // The batch is copied because additions is refilled from pending right after the upload.
        uploaded = additions;
        upload();
        additions.clear();
        while (additions.size() < kAdditions && !pending.empty()) {
            additions.push_back(pending.front());
            pending.pop_front();
        }
    }
    // The additions land from the ring's current index on, wrapping.
    const uint32_t first = nextParticleIndex;
    nextParticleIndex = ParticleRing::advance(nextParticleIndex, n, kMaxParticles);

    // With no camera known yet the first movement is zero, not a jump from wherever lastCamera
    // began.
    if (!haveCamera) {
        lastCamera = camera;
        haveCamera = true;
    }
    const glm::vec3 movement(camera - lastCamera);
    lastCamera = camera;
    // Runs before the gather, so that the gather tests particles where they stand this frame.
    process(dt, movement, first, added);
    // The draw shades only what the gather kept: without it, nothing.
    gatheredForDraw = gather(projection * view);
    prepared = true;
    preparedView = view;
    preparedMovement = movement;
    preparedDt = dt;

    // After a finished sort the timer counts down first; then each call takes one step. The lists
    // swap only when the last step is done, so a half sorted list is never gathered. This frame's
    // gather has already run, so the new order shows from the next prepare on.
    if (sortTimer > 0.0f) {
        sortTimer -= dt;
    } else if (sortStep()) {
        sortTimer = kSortRest;
        drawnList = 1 - drawnList;
    }
}

void CloudSystem::upload() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    gpu::MappedSubresource mapped;
    if (!context || !newParticles.getBuffer() ||
        !context->map(newParticles.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped))
        return;
    // Discarding leaves the mapped memory undefined, so the whole batch has to be written, and
    // uploaded must hold kAdditions records.
    std::memcpy(mapped.data, uploaded.data(), sizeof(CloudParticleRecord) * kAdditions);
    context->unmap(newParticles.getBuffer(), 0);
}

void CloudSystem::process(float dt, const glm::vec3& movement, uint32_t first, bool added) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!context || !processShader || !addPass || !advancePass || !particles.getBuffer())
        return;
    bindSRV(processShader, "m_newParticles", newParticles.getSRV());
    bindUAV(processShader, "m_particles", particles.getUAV());
    bindSRV(processShader, "m_libData", kindBuffer.getSRV());
    // Both passes below read these values, so they are set once before either is applied.
    setIf(processShader, "playerMovement", movement);
    setIf(processShader, "firstParticleIndex", int32_t(first));
    setIf(processShader, "timePassed", dt);
    // Move what is there, then add this frame's particles (each pass end
    // orders its writes before the next pass reads them).
    advancePass->apply();
    processShader->commitConstantBuffers();
    // A ring of 65536 particles would take 256 groups. The root is cut to a whole number, so
    // kMaxParticles should be a perfect square.
    context->dispatch(uint32_t(std::sqrt(kMaxParticles)), 1, 1);
    advancePass->end();
    if (added) {
        addPass->apply();
        processShader->commitConstantBuffers();
        context->dispatch(1, 1, 1);
        addPass->end();
    }
}

// Does one step of the bitonic sort and returns true when the last one is done. With 6 steps the
// sixth call takes the cursor from 5 back to 0 and returns true. The cursor moves on even when the
// GPU work is skipped.
bool CloudSystem::sortStep() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    // Also keeps the modulo below from dividing by zero.
    if (sortSteps.empty())
        return false;
    if (context && processShader && sortPass && particles.getBuffer()) {
        const auto [j, k] = sortSteps[sortCursor];
        bindUAV(processShader, "m_particles", particles.getUAV());
        // The list that is not being drawn, so its unfinished order stays out of sight.
        bindUAV(processShader, "m_particleIndices", indexLists[1 - drawnList].getUAV());
        setIf(processShader, "sort_stepCount", j);
        setIf(processShader, "sort_sectionLength", k);
        sortPass->apply();
        processShader->commitConstantBuffers();
        // The division cuts off, so kMaxParticles must be a multiple of 128 for the groups to add
        // up to it.
        context->dispatch(kMaxParticles / 128, 1, 1);
        sortPass->end();
    }
    sortCursor = (sortCursor + 1) % sortSteps.size();
    return sortCursor == 0;
}

// Picks the particles worth drawing from the current list, writing their indices to gathered and
// their count to drawArguments. The count stays on the GPU for the indirect draw. On false nothing
// was dispatched and prepare leaves the frame undrawn.
bool CloudSystem::gather(const glm::mat4& projectionView) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!context || !processShader || !gatherPass || !gathered.getUAV() || !drawArguments.getUAV())
        return false;
    bindUAV(processShader, "m_particles", particles.getUAV());
    bindSRV(processShader, "m_libData", kindBuffer.getSRV());
    bindSRV(processShader, "m_drawnIndices", indexLists[drawnList].getSRV());
    bindUAV(processShader, "m_visibleIndices", gathered.getUAV());
    bindUAV(processShader, "m_drawArguments", drawArguments.getUAV());
    setIf(processShader, "gatherProjectionViewMatrix", projectionView);
    gatherPass->apply();
    processShader->commitConstantBuffers();
    context->dispatch(1, 1, 1);
    gatherPass->end();
    return true;
}

void CloudSystem::draw(const glm::mat4& view, const Lighting& light, const glm::vec3& movement, float dt) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!context || !drawShader || !drawPass || !particles.getSRV() || !textures)
        return;
    const glm::mat4 projectionView = projection * view;
    bindSRV(drawShader, "m_particles", particles.getSRV());
    bindSRV(drawShader, "m_libData", kindBuffer.getSRV());
    // The gathered indices, not the full sorted list, so an instance stands for one particle that
    // was kept.
    bindSRV(drawShader, "m_particleIndices", gathered.getSRV());
    bindSRV(drawShader, "particleTextures", textures->getSRV());
    bindSRV(drawShader, "m_textureBounds", textureBounds.getSRV());
    setIf(drawShader, "playerMovement", movement);
    setIf(drawShader, "timePassed", dt);
    setIf(drawShader, "cloudTimeBrightnessModifier", light.brightness);
    setIf(drawShader, "cloudProjectionViewMatrix", projectionView);
    // A pixel spans 2 / (m00 * width) units of a plane at clip depth 1;
    // without a renderer's size every puff is drawn whole.
    const float width = renderer ? renderer->getView().width : 0.0f;
    // For example, 512 texels, a projection[0][0] of 1 and a width of 1024 give 512 * 2 / 1024 =
    // 1.
    setIf(drawShader, "textureStepScale",
          width > 0.0f && projection[0][0] > 0.0f ? textureSize * 2.0f / (projection[0][0] * width) : 0.0f);
    setIf(drawShader, "sunHeight", light.sunHeight);
    setIf(drawShader, "sunColor", light.sunColor);
    if (renderer)
        lighting.fill(*renderer);
    const float factor[4] = {0, 0, 0, 0};
    context->setBlendState(D3DGlobals::getInstance()->transparencyBlendState.get(), factor, 0xFFFFFFFFu);
    if (renderer)
        context->setRasterizerState(renderer->getNoCullState());
    context->setDepthStencilState(depthTestOnly.get(), 0);
    // The four vertices set in drawArguments make one quad per instance as a strip.
    context->setPrimitiveTopology(gpu::Topology::TriangleStrip);
    drawPass->apply();
    drawShader->commitConstantBuffers();
    context->drawInstancedIndirect(drawArguments.getBuffer(), 0);
    drawPass->end();
    // Puts back the triangle list and the default states, so that later draws do not inherit the
    // cloud settings.
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    context->setBlendState(nullptr, factor, 0xFFFFFFFFu);
    context->setRasterizerState(nullptr);
    if (renderer)
        context->setDepthStencilState(renderer->getDepthWriteState(), 0);
}

// Copies back the list the next gather will read. When prepare has just swapped the lists, this is
// not the one its own gather used.
bool CloudSystem::readDrawnList(std::vector<uint32_t>& out) const {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    const StructuredBuffer<uint32_t>& list = indexLists[drawnList];
    if (!context || !list.getBuffer())
        return false;
    // Resized before the read, so the contents count only when true is returned.
    out.resize(kMaxParticles);
    return context->readBuffer(list.getBuffer(), 0, uint32_t(kMaxParticles * sizeof(uint32_t)), out.data());
}

// Reads the instance count from the draw arguments first, then that many indices. A count above
// kMaxParticles is refused before it can size the vector or the read.
bool CloudSystem::readGatheredList(std::vector<uint32_t>& out) const {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    uint32_t arguments[4] = {};
    if (!context || !gathered.getBuffer() || !drawArguments.getBuffer() ||
        !context->readBuffer(drawArguments.getBuffer(), 0, sizeof arguments, arguments) ||
        arguments[1] > kMaxParticles)
        return false;
    out.resize(arguments[1]);
    // Nothing gathered is a success with an empty list, and no read of zero bytes is made.
    return arguments[1] == 0 ||
           context->readBuffer(gathered.getBuffer(), 0, uint32_t(arguments[1] * sizeof(uint32_t)), out.data());
}
