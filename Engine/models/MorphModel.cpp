/*
 * Gives a model its own blend-shape state on top of a morph mesh: one channel set per part and a
 * buffer for the deformed vertices. load rebuilds that state for the mesh it gets, update lets the
 * blend tree move the weights, and the shared deformation manager works on the models registered
 * with it. Registration has to follow the mesh, so load takes a registered model out and puts it
 * back.
 */
#include "models/MorphModel.h"
#include "core/ContentManager.h"
#include "core/StringUtils.h"
#include "models/AnimationClock.h"
#include "models/BlendTree.h"
#include "models/MorphDeformManager.h"
#include "models/MorphMesh.h"
#include "render/D3DGlobals.h"
#include <algorithm>

MorphModel::MorphModel(const std::string& modelPath, ContentManager* manager)
    : AnimatedModel(toWide(modelPath), manager, 1.0f, glm::vec3(0.0f)) {
    // load runs while registered is still false, so it leaves the manager alone and the model is
    // added once, below.
    load(modelPath);
    MorphDeformManager::shared().addMorphModel(this);
    registered = true;
}

MorphModel::MorphModel(const MorphModel& other) : AnimatedModel(other.path, other.content, other.scale, other.offset) {
    // The copy loads the mesh by path instead of taking over the other's sets and buffer, so its
    // weights and deformed vertices are its own.
    if (load(toNarrow(path)) != 0)
        return;  // empty and unregistered; the load said why
    copyDefinition(other);
    MorphDeformManager::shared().addMorphModel(this);
    registered = true;
}

MorphModel::~MorphModel() {
    if (registered)
        MorphDeformManager::shared().removeMorphModel(this);
}

DynamicMesh* MorphModel::loadMesh(const std::string& modelPath) {
    // A content manager that keys by path alone may hand back another kind
    // loaded from the same file: take only a morph mesh.
    Content* loaded = content ? content->load<MorphMesh>(modelPath, true) : nullptr;
    morphMesh = dynamic_cast<MorphMesh*>(loaded);
    return morphMesh;
}

int MorphModel::load(const std::string& modelPath) {
    // The pass groups models by mesh: a reload moves this one to its new mesh.
    const bool wasRegistered = registered;
    if (wasRegistered)
        MorphDeformManager::shared().removeMorphModel(this);
    // The channel sets are bound to parts of the old mesh, so they go before another mesh is
    // loaded.
    channelSets.clear();
    deformed.reset();
    morphVertexCount = 0;
    path = toWide(modelPath);
    int result = AnimatedModel::load(modelPath);
    if (result == 0)
        setUpMorphs();
    // A failed reload is registered again too, which keeps the flag and the destructor's removal
    // in step.
    if (wasRegistered)
        MorphDeformManager::shared().addMorphModel(this);
    return result == 0 ? 0 : -1;
}

void MorphModel::setUpMorphs() {
    int32_t total = morphMesh ? morphMesh->morphVertexCount() : 0;
    if (total <= 0)
        return;
    morphVertexCount = total;
    if (D3DGlobals::getInstance()->device) {
        deformed = std::make_unique<StructuredBuffer<MorphVertex>>();
        // A buffer that could not be created is dropped, so getDeformedVertices returns null and
        // the morph draw skips this model. The weights are still set up.
        if (!deformed->create(uint32_t(total), nullptr, gpu::Usage::Default))
            deformed.reset();
    }
    const auto& parts = morphMesh->parts();
    channelSets.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        channelSets[i].bind(parts[i].get(), parts[i]->channels());
        // Every part is deformed once before its first draw.
        channelSets[i].changed = true;
    }
}

void MorphModel::update() {
    AnimatedModel::update();
    if (mesh && tree)
        tree->evaluateMorphWeights(AnimationClock::now(), channelSets);
}

void MorphModel::setPaletteWeights(float first, float second) {
    for (MorphChannelSet& set : channelSets) {
        if (set.entries.size() < 2)
            continue;
        // Out-of-range input is clamped: 1.4 becomes 1 and -0.2 becomes 0. The hold is lifted just
        // for the write, so a later call can change entries this one left held.
        const float weights[2] = {std::clamp(first, 0.0f, 1.0f), std::clamp(second, 0.0f, 1.0f)};
        for (size_t e = 0; e < 2; ++e) {
            set.entries[e].held = false;
            set.setWeight(e, weights[e]);
            set.entries[e].held = true;
        }
    }
}
