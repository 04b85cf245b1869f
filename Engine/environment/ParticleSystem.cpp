/*
 * Runs a GPU particle ring from the CPU side: loads the definitions, emits new particles, ages and
 * sorts them in compute passes, and draws one six-vertex instance per index entry. initialize()
 * has to come first, because it fixes the ring size that the shaders, buffers and sort steps
 * share. In each frame update() turns queued requests into emitters, collects their particles and
 * runs the passes, and draw() then uses the resulting index order. The CPU keeps no copy of the
 * live particles, only a time bound after which it skips both the passes and the draw. GPU setup
 * is skipped without a device, while emitters still update.
 */
#include "environment/ParticleSystem.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <filesystem>

#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "environment/Emitter.h"
#include "environment/ParticleAttractor.h"
#include "environment/ParticleRing.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/LightManager.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ShaderVariable.h"
#include "render/TextureArray.h"

namespace {
void log(int channel, int priority, const wchar_t* text) {
    DebugOutput::getInstance()->printChannelPriority(channel, priority, L"%s", text);
}
}

// Levels outside 0 to 3 are clamped, so 7 gives the limits of 3. The values are count, root and
// additions, and they depend on each other: count is root squared (128 * 128 = 16384), a power of
// two as the bitonic sort needs, and a multiple of 1024 as the gather needs. A new level must keep
// all three properties, and its additions must not exceed its count.
ParticleSystem::Limits ParticleSystem::limitsFor(int level) {
    switch (std::clamp(level, 0, 3)) {
        case 1:
            return {65536, 256, 512};
        case 2:
            return {65536, 256, 2048};
        case 3:
            return {262144, 512, 2048};
        default:
            return {16384, 128, 512};
    }
}

ParticleSystem::ParticleSystem(Renderer* renderer) : renderer(renderer) {}

// autoDestroy holds plain pointers into emitters, so it is emptied before the emitters are freed.
// Shaders belong to the content manager and are handed back only while one exists.
ParticleSystem::~ParticleSystem() {
    autoDestroy.clear();
    emitters.clear();
    if (ContentManager* content = globals->contentManager) {
        if (modifyShader)
            content->release(modifyShader);
        if (drawShader)
            content->release(drawShader);
        if (gatherShader)
            content->release(gatherShader);
    }
}

// Prefers the engine's shared generator, so particle emission draws from the same sequence as its
// other users; ownRandom serves when there is none.
std::mt19937& ParticleSystem::random() {
    return globals->random ? *globals->random : ownRandom;
}

// Acts on the press and ignores the release, so that one key stroke does not rebuild everything
// twice.
void ParticleSystem::reloadParticles(bool pressed) {
    if (pressed)
        initialize();
}

namespace {
// A given folder is used as it stands. Otherwise the relative path goes through the game config,
// or is used unchanged when there is no config.
std::wstring assetFolder(const std::wstring& given, const wchar_t* relative) {
    if (!given.empty())
        return given;
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    return config ? config->getAssetPath(relative) : std::wstring(relative);
}

// Each regular file one folder below the given one, in listing order.
template <typename F>
void forEachDefinitionFile(const std::wstring& folder, F&& read) {
    // The error_code overloads report a missing or unreadable path as false instead of throwing,
    // so a missing folder just yields no definitions.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    for (const auto& sub : FileSystem::listDirectory(folder)) {
        if (!std::filesystem::is_directory(sub, ec))
            continue;
        for (const auto& file : FileSystem::listDirectory(sub)) {
            DataFile data;
            // A file that fails to load or has no root is skipped and the rest are still read. The
            // callback should not keep the root, since data is a local of this loop pass.
            if (!std::filesystem::is_regular_file(file, ec) || !data.load(file.wstring()) || !data.root)
                continue;
            read(*data.root);
        }
    }
}
}

// The order matters: limits size everything below, the library must exist before templates and
// running emitters look their kinds up, and the GPU buffers come last because they are filled from
// the rebuilt library. Running emitters survive a second call.
void ParticleSystem::initialize(const std::wstring& particleFolder, const std::wstring& emitterFolder,
                                const std::wstring& attractorFolder) {
    limits = limitsFor(globals->gameConfig ? globals->gameConfig->particleLimit : 0);
    rateScale = 1.0f;
    newParticles.reserve(limits.additions);
    // For a ring of 8 and a block of 4 this would give (0,4), (4,8), (0,8): sort inside the
    // blocks, one step across the list, then finish inside the blocks.
    sortSteps = ParticleRing::blockedBitonicDispatches(limits.count, sortBlock());
    // A reload may shrink the ring. An index of 70000 from a ring of 262144 becomes 4464 in one of
    // 16384, so the next write starts inside the new buffer.
    firstParticleIndex %= limits.count;

    library.build(particleFolder);
    loadEmitterTemplates(assetFolder(emitterFolder, L"FX/Emitters/"));
    loadAttractorTemplates(assetFolder(attractorFolder, L"FX/Attractors/"));
    // Definitions were rebuilt: running emitters look their kinds up again.
    for (auto& e : emitters)
        e->resolveParticles(library);
    createGpuResources();
}

// Clearing is harmless to running emitters, which are copies of their templates. Definitions are
// parsed with rateScale, so that has to be set before this call.
void ParticleSystem::loadEmitterTemplates(const std::wstring& folder) {
    templates.clear();
    forEachDefinitionFile(folder, [this](DataBlock& root) {
        for (auto& block : root.children) {
            auto e = std::make_unique<Emitter>();
            e->parse(*block, rateScale);
            e->finishDefinition(library);
            templates.emplace(e->name, std::move(e));  // the first of a name wins
        }
    });
}

void ParticleSystem::loadAttractorTemplates(const std::wstring& folder) {
    attractorTemplates.clear();
    forEachDefinitionFile(folder, [this](DataBlock& root) {
        for (auto& block : root.children) {
            auto a = std::make_unique<ParticleAttractor>();
            a->parse(*block);
            attractorTemplates.emplace(a->name, std::move(a));  // the first of a name wins
        }
    });
}

// Gives the caller its own copy, or null for an unknown name. The copy takes no slot by itself;
// addAttractor does that with a record.
std::unique_ptr<ParticleAttractor> ParticleSystem::createAttractor(const std::wstring& name) const {
    auto it = attractorTemplates.find(name);
    if (it == attractorTemplates.end())
        return nullptr;
    return std::make_unique<ParticleAttractor>(*it->second);
}

// Can run again on a reload: it releases the old shaders, then rebuilds shaders, buffers and
// textures for the current limits. Without a device, shader manager or content manager it returns
// early, and the compute and draw methods do nothing as long as their resources are null.
void ParticleSystem::createGpuResources() {
    ShaderManager* shaders = globals->shaderManager;
    ContentManager* content = globals->contentManager;
    if (!D3DGlobals::getInstance()->device || !shaders || !content)
        return;
    // The defines must be set before the shaders are loaded below, because they are compiled in.
    // The shaders and the C++ side then agree on the ring size, the additions and the sort block.
    shaders->setDefine("MAX_PARTICLE_COUNT", std::to_string(limits.count));
    shaders->setDefine("SQUARE_OF_MAX_PARTICLE_COUNT", std::to_string(limits.root));
    shaders->setDefine("MAX_PARTICLE_ADDITION_PER_FRAME", std::to_string(limits.additions));
    shaders->setDefine("HALF_MAX_PARTICLE_ADDITION_PER_FRAME", std::to_string(limits.additions / 2));
    shaders->setDefine("PARTICLE_SORT_BLOCK", std::to_string(sortBlock()));
    // A block of B entries holds B / 2 pairs, shared out among the threads. With B = 1024 and 4
    // pairs per thread, that would be 128 threads.
    shaders->setDefine("PARTICLE_SORT_THREADS", std::to_string(sortBlock() / kSortPairsPerThread / 2));

    if (modifyShader)
        content->release(modifyShader);
    if (drawShader)
        content->release(drawShader);
    if (gatherShader)
        content->release(gatherShader);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityInfo,
                                                     L"Compiling particle modification shader.\n");
    modifyShader = content->load<Shader>("Shaders/particlesCopyData.hlsl", true);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityInfo,
                                                     L"Compiling particle draw shader.\n");
    drawShader = content->load<Shader>("Shaders/particles.hlsl", true);
    // Passes are taken by position, so their order in the shader file is part of the contract. It
    // is not the running order: simulation runs before the copy.
    copyPass = modifyShader ? modifyShader->getPass(0) : nullptr;
    simulatePass = modifyShader ? modifyShader->getPass(1) : nullptr;
    sortPass = modifyShader ? modifyShader->getPass(2) : nullptr;
    sortBlockPass = modifyShader ? modifyShader->getPass(3) : nullptr;
    drawPass = drawShader ? drawShader->getPass(0) : nullptr;
    // The gather takes the ring in runs of a 1024th: a ring of another size
    // is sorted and drawn whole.
    gatherShader = limits.count % 1024 == 0 ? content->load<Shader>("Shaders/particleGather.hlsl", true) : nullptr;
    gatherPass = gatherShader ? gatherShader->getPass(0) : nullptr;
    lighting.lookUp(drawShader);
    if (modifyShader) {
        movementVar = modifyShader->getConstantBufferVariable("playerMovement");
        firstIndexVar = modifyShader->getConstantBufferVariable("firstParticleIndex");
        timeVar = modifyShader->getConstantBufferVariable("timePassed");
        sortJVar = modifyShader->getConstantBufferVariable("m_sortJ");
        sortKVar = modifyShader->getConstantBufferVariable("m_sortK");
    }

    // A zeroed record has life 0 and so counts as free: the ring starts empty. The same array also
    // seeds the smaller buffer of new particles, which works because additions is below count at
    // every level.
    std::vector<ParticleRecord> zeros(limits.count, ParticleRecord{});
    if (!particles.create(limits.count, zeros.data(), gpu::Usage::Default))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating particle list structured buffer.\n");
    if (!newParticleBuffer.create(limits.additions, zeros.data(), gpu::Usage::Dynamic))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating new particle list structured buffer.\n");
    if (!libraryBuffer.create(uint32_t(ParticleLibrary::kRecordCount), library.getRecords().data(),
                              gpu::Usage::Immutable))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating library particle data structured buffer.\n");
    if (!attractorBuffer.create(AttractorSlots::kCount, attractors.records().data(), gpu::Usage::Dynamic))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating attractor data structured buffer.\n");
    // Starts as the identity, so each slot is listed exactly once even before the first sort.
    // Without a gather the sort only swaps entries, which keeps it that way.
    std::vector<uint32_t> order(limits.count);
    for (uint32_t i = 0; i < limits.count; ++i)
        order[i] = i;
    if (!indices.create(limits.count, order.data(), gpu::Usage::Default))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating particle index buffer.\n");
    // The draw's arguments, then the group counts of the sort's dispatches
    // (particleGather.hlsl): the sort orders as many entries as the gather
    // counts live, without a gather all of them.
    std::vector<uint32_t> arguments(kDrawArgumentCount, 0);
    // Six vertices make the two triangles of one particle, and the second value is the instance
    // count. With a gather it starts at 0 and is rewritten on the GPU; without one it stays at the
    // full ring.
    arguments[0] = 6;
    arguments[1] = gatherShader ? 0 : limits.count;
    if (!drawArguments.create(kDrawArgumentCount, arguments.data(), gpu::Usage::Default))
        log(eDebugChannelParticleSystem, ePriorityError, L"Error creating the particle draw arguments.\n");

    std::vector<TextureArray::ParticleKind> kinds = library.atlasKinds();
    textures = TextureArray::fromParticleTextures(kinds);
    const GameConfig* config = globals->gameConfig;
    const std::wstring nullNormal = L"FX/Textures/NULLNORMAL.tga";
    normalMaps = TextureArray::fromImageFiles({config ? config->getAssetPath(nullNormal) : nullNormal});
}

// Copies the template and keeps ownership; the returned pointer is borrowed and ends with
// destroyEmitter or this system. Later additions to the list do not move the emitter. Emission is
// not started here, and an unknown name gives null.
IParticleEmitter* ParticleSystem::createEmitter(const std::wstring& name) {
    auto it = templates.find(name);
    if (it == templates.end())
        return nullptr;
    auto e = it->second->copy();
    e->setLights(renderer ? &renderer->getLightManager() : nullptr);
    e->setPosition({0.0, 0.0, 0.0});
    emitters.push_back(std::move(e));
    return emitters.back().get();
}

IParticleEmitter* ParticleSystem::createEmitterAt(const std::wstring& name, const glm::dvec3& position) {
    IParticleEmitter* e = createEmitter(name);
    if (e)
        e->setPosition(position);
    return e;
}

// Compares addresses without touching the emitter, so null or an already destroyed pointer finds
// nothing and is ignored. The autoDestroy entry has to go before the emitter is freed, or the next
// update would query a dead object. Particles already emitted live on in the ring.
void ParticleSystem::destroyEmitter(IParticleEmitter* emitter) {
    auto it = std::find_if(emitters.begin(), emitters.end(), [&](const auto& e) { return e.get() == emitter; });
    if (it == emitters.end())
        return;
    autoDestroy.erase(std::remove(autoDestroy.begin(), autoDestroy.end(), it->get()), autoDestroy.end());
    emitters.erase(it);
}

// Only records the request under the lock, so it can be called from another thread. The emitter
// itself is created in the next update, where an unknown name is logged.
void ParticleSystem::queueEmitter(const glm::dvec3& position, const std::wstring& name) {
    std::lock_guard<std::mutex> guard(requestLock);
    requests.push_back({name, position});
}

// Changes the CPU slots only; the whole table is uploaded by the next runComputePasses.
bool ParticleSystem::addAttractor(const AttractorRecord& record, AttractorSlots::Handle& handle) {
    return attractors.add(record, handle);
}

void ParticleSystem::removeAttractor(uint32_t index) {
    attractors.remove(index);
}

// Call once per frame before draw, which relies on the quiet and gathered flags set here.
void ParticleSystem::update(float dt, const glm::dvec3& camera) {
    std::vector<Request> taken;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        // Swapping keeps the lock short and leaves the creation of emitters outside it. A request
        // queued meanwhile waits for the next frame.
        taken.swap(requests);
    }
    for (const Request& r : taken) {
        auto* e = static_cast<Emitter*>(createEmitter(r.name));
        if (!e) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelParticleSystem, ePriorityWarning,
                L"Emitter %s attempted to be added to the world, but can't be found!\n", r.name.c_str());
            continue;
        }
        e->setPosition(r.position);
        e->setEmitting(true);
        autoDestroy.push_back(e);
    }
    // The index stays put after a removal, because the next entry has moved into its place. Queued
    // emitters are thus freed in the first update that finds them no longer emitting.
    for (size_t i = 0; i < autoDestroy.size();) {
        if (!autoDestroy[i]->isEmitting())
            destroyEmitter(autoDestroy[i]);  // takes it out of the list
        else
            ++i;
    }

    newParticles.clear();
    for (auto& e : emitters) {
        e->update(dt);
        if (e->isEmitting())
            e->emit(newParticles, firstParticleIndex, limits.count, dt, camera, random());
    }
    // The resize both cuts and pads to exactly additions records, the size the upload copies. At a
    // limit of 512, 700 new particles leave n = 512 and drop 188; 30 leave n = 30 and add 482
    // zeroed records.
    uint32_t n = uint32_t(std::min<size_t>(newParticles.size(), limits.additions));
    newParticles.resize(limits.additions, ParticleRecord{});
    lastEmitted = n;
    // A negative frame time does not turn the clock back, so a quiet time already computed stays
    // valid.
    clock += std::max(0.0f, dt);
    // quietAt is the latest moment at which any particle emitted so far can still be alive. At
    // clock 10, a bound of 5 seconds gives 15, and with the margin the system goes quiet once the
    // clock passes 16. An infinite bound keeps it running from then on.
    for (uint32_t i = 0; i < n; ++i)
        quietAt = std::max(quietAt, clock + double(lifeBound(newParticles[i])));
    // The device ages a particle by the same frame times; the margin covers
    // its single-precision sums.
    constexpr double kMargin = 1.0;
    quiet = n == 0 && clock > quietAt + kMargin;

    // The first frame has no earlier camera. Using this one makes the movement zero instead of the
    // camera's whole distance from the origin.
    if (!havePreviousCamera) {
        previousCamera = camera;
        havePreviousCamera = true;
    }
    // Subtracts in double and narrows afterwards. Near 10000000 a float has steps of 1, so a move
    // of 0.25 would be lost if the positions were narrowed first.
    movement = glm::vec3(camera - previousCamera);
    previousCamera = camera;
    lastDt = dt;
    if (!quiet)
        runComputePasses(dt, movement);
    // Advances only after the passes, which need the old index as the place for this frame's
    // particles. In a ring of 16384, 16300 plus 200 wraps to 116, and the oldest slots are the
    // next to be reused.
    firstParticleIndex = ParticleRing::advance(firstParticleIndex, n, limits.count);
}

// Uploads the frame's data, then simulates, copies, gathers and sorts. gathered is cleared first,
// so that after an early return draw does not rely on an old live count.
void ParticleSystem::runComputePasses(float dt, const glm::vec3& move) {
    gathered = false;
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!context || !modifyShader || !copyPass || !simulatePass || !sortPass || !sortBlockPass ||
        !particles.getBuffer())
        return;
    gpu::MappedSubresource mapped;
    if (newParticleBuffer.getBuffer() &&
        context->map(newParticleBuffer.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped)) {
        // WriteDiscard gives memory with undefined contents, so the whole buffer is written, zero
        // padding included, and not just the n new records.
        std::memcpy(mapped.data, newParticles.data(), sizeof(ParticleRecord) * limits.additions);
        context->unmap(newParticleBuffer.getBuffer(), 0);
    }
    if (attractorBuffer.getBuffer() &&
        context->map(attractorBuffer.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped)) {
        std::memcpy(mapped.data, attractors.records().data(), sizeof(AttractorRecord) * AttractorSlots::kCount);
        context->unmap(attractorBuffer.getBuffer(), 0);
    }
    // A name the shader does not have gives no cell and is skipped.
    auto bindSRV = [&](const char* name, gpu::ShaderResourceView* view) {
        if (SRVCell* c = modifyShader->getSRVVariable(name))
            c->view = view;
    };
    auto bindUAV = [&](const char* name, gpu::UnorderedAccessView* view) {
        if (UAVCell* c = modifyShader->getUAVVariable(name))
            c->view = view;
    };
    bindSRV("m_newParticles", newParticleBuffer.getSRV());
    bindUAV("m_particles", particles.getUAV());
    bindSRV("m_libData", libraryBuffer.getSRV());
    bindSRV("m_attractors", attractorBuffer.getSRV());
    bindUAV("m_particleIndices", indices.getUAV());
    bindSRV("m_liveCount", drawArguments.getSRV());
    if (movementVar)
        movementVar->set(move);
    if (firstIndexVar)
        firstIndexVar->set(int32_t(firstParticleIndex));
    if (timeVar)
        timeVar->set(dt);

    // Advance what is there, then add the frame's new particles (they start
    // moving next frame); each pass end orders its writes before the next.
    simulatePass->apply();
    modifyShader->commitConstantBuffers();
    // One group per root: the ring is root squared, so 128 groups stand for 128 slots each in a
    // ring of 16384.
    context->dispatch(limits.root, 1, 1);
    simulatePass->end();
    copyPass->apply();
    modifyShader->commitConstantBuffers();
    context->dispatch(1, 1, 1);
    copyPass->end();

    // The live slots first, then the sort of as many entries as hold them
    // (each dispatch finds that count in the gather's draw arguments). A
    // compute dispatch waits for all the drawing queued before it: gathered
    // in the draw, the frame would stop there until its scene is rasterized.
    gathered = gatherLive();
    // Each dispatch is one step across the list or, with j 0, every step
    // of its section length inside the blocks of the list.
    for (const auto& [j, k] : sortSteps) {
        ShaderPass* pass = j == 0 ? sortBlockPass : sortPass;
        pass->apply();
        if (sortJVar)
            sortJVar->set(j);
        if (sortKVar)
            sortKVar->set(k);
        modifyShader->commitConstantBuffers();
        // The gather counted the groups each dispatch needs: none for the
        // sections longer than the live entries need.
        const uint32_t entry = 2 * uint32_t(std::countr_zero(k)) + (j == 0 ? 0 : 1);
        if (gathered)
            context->dispatchIndirect(drawArguments.getBuffer(), (4 + 3 * entry) * sizeof(uint32_t));
        else if (j == 0)
            context->dispatch(limits.count / sortBlock(), 1, 1);
        else
            context->dispatch(std::max(1u, limits.count / 1024), 1, 1);
        pass->end();
    }
}

// Upper bound on the seconds until a particle is gone for good, following the kinds it turns into.
// A particle with life 2 whose kind switches to one of maxAge 4 that switches no further gives 6.
// A switchIndex of 0 ends the chain, so no kind can switch to the null particle. Negative times
// count as 0, so they cannot shorten the bound.
float ParticleSystem::lifeBound(const ParticleRecord& record) const {
    const std::vector<ParticleLibraryRecord>& kinds = library.getRecords();
    double life = std::max(0.0f, record.life);
    // The low 16 bits are the library index; the high half carries a rotation component and must
    // be masked off.
    uint32_t kind = record.kindAndRotationX & 0xFFFFu;
    // A chain longer than the library revisits a kind: it never ends.
    for (size_t step = 0; step <= kinds.size(); ++step) {
        if (kind >= kinds.size() || kinds[kind].switchIndex == 0)
            return float(life);
        const int32_t next = kinds[kind].switchIndex;
        if (next < 0 || size_t(next) >= kinds.size())
            return float(life);  // the shader reads no such kind either
        life += std::max(0.0f, kinds[size_t(next)].maxAge);
        kind = uint32_t(next);
    }
    return std::numeric_limits<float>::infinity();
}

// Writes the live slots to the front of the index buffer and their number to the draw arguments.
// The result tells the sort and the draw whether they may use those counts. The caller must have
// checked the context, and the simulate and copy passes must have ended, since this reads the
// particles they write.
bool ParticleSystem::gatherLive() {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!gatherShader || !gatherPass || !indices.getUAV() || !drawArguments.getUAV())
        return false;
    if (SRVCell* c = gatherShader->getSRVVariable("m_particles"))
        c->view = particles.getSRV();
    if (UAVCell* c = gatherShader->getUAVVariable("m_particleIndices"))
        c->view = indices.getUAV();
    if (UAVCell* c = gatherShader->getUAVVariable("m_drawArguments"))
        c->view = drawArguments.getUAV();
    gatherPass->apply();
    gatherShader->commitConstantBuffers();
    context->dispatch(1, 1, 1);
    gatherPass->end();
    return true;
}

// Reads the live slots back from the GPU in their current index order. The count is checked
// against the ring size before it sizes the list. With nothing alive the list is emptied and the
// call succeeds without a second read. On false, out is not to be used: it may already have been
// resized.
bool ParticleSystem::readLiveList(std::vector<uint32_t>& out) const {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    uint32_t arguments[4] = {};
    if (!context || !gatherPass || !indices.getBuffer() || !drawArguments.getBuffer() ||
        !context->readBuffer(drawArguments.getBuffer(), 0, sizeof arguments, arguments) ||
        arguments[1] > limits.count)
        return false;
    out.resize(arguments[1]);
    return arguments[1] == 0 ||
           context->readBuffer(indices.getBuffer(), 0, uint32_t(arguments[1] * sizeof(uint32_t)), out.data());
}

void ParticleSystem::draw(const glm::mat4&, const glm::mat4&) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    // When quiet, the compute passes were skipped as well, and there is nothing alive to show.
    if (quiet || !context || !drawShader || !drawPass || !particles.getSRV())
        return;
    auto bind = [&](const char* name, gpu::ShaderResourceView* view) {
        if (SRVCell* c = drawShader->getSRVVariable(name))
            c->view = view;
    };
    bind("m_particles", particles.getSRV());
    bind("m_libData", libraryBuffer.getSRV());
    bind("m_particleIndices", indices.getSRV());
    bind("particleTextures", textures ? textures->getSRV() : nullptr);
    bind("particleNormals", normalMaps ? normalMaps->getSRV() : nullptr);
    if (renderer) {
        // The forward pass tests against a read-only depth view: the same
        // depth can be sampled to fade particles where they meet geometry.
        DepthBuffer* depth = renderer->getDepthBuffer();
        bind("m_depthTexture", depth ? depth->getSRV() : nullptr);
        lighting.fill(*renderer);
    }
    const float factor[4] = {0, 0, 0, 0};
    // One premultiplied state can serve both blend modes: a colour written with alpha 0 is purely
    // added, while a higher alpha also covers what lies behind. Both kinds can therefore share a
    // single sorted draw.
    context->setBlendState(D3DGlobals::getInstance()->premultipliedBlendState.get(), factor, 0xFFFFFFFFu);
    if (renderer) {
        context->setRasterizerState(renderer->getNoCullState());
        context->setDepthStencilState(renderer->getDepthWriteState(), 0);
    }
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    drawPass->apply();
    drawShader->commitConstantBuffers();
    // After a gather the GPU supplies the instance count, so only live particles are drawn.
    // Otherwise each slot of the ring gets an instance, free ones included.
    if (gathered)
        context->drawInstancedIndirect(drawArguments.getBuffer(), 0);
    else
        context->drawInstanced(6, limits.count, 0, 0);
    drawPass->end();
    // Null brings back the default blend and rasterizer states, so later draws do not inherit the
    // particle blending or the disabled culling.
    context->setBlendState(nullptr, factor, 0xFFFFFFFFu);
    context->setRasterizerState(nullptr);
}
