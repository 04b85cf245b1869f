/*
 * Puts a definition's particle emitters, attractors and light on a model's bones through an
 * EmitterAttractorContainer built in the constructor. attach binds them to a model once, after
 * which updateTransforms passes on each new pose. The owner's rotation is copied here and shared
 * with the container by pointer.
 */
#include "app/states/BoneEffects.h"

#include "core/StringUtils.h"
#include "environment/EmitterAttractorContainer.h"
#include "gameplay/GameObject.h"

namespace {

// Keeps order and count, so an index means the same in both lists.
std::vector<std::string> narrowAll(const std::vector<std::wstring>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& n : names)
        out.push_back(toNarrow(n));
    return out;
}

}  // namespace

BoneEffects::BoneEffects(const Definition& definition, ParticleSystem& system, LightManager* lights) {
    EmitterAttractorContainer::Definition d;
    d.emitterNames = definition.emitterNames;
    d.emitterBones = narrowAll(definition.emitterBones);
    d.emitterOffsets = definition.emitterOffsets;
    d.attractorNames = definition.attractorNames;
    d.attractorBones = narrowAll(definition.attractorBones);
    d.light = definition.light;
    d.lightRadius = definition.lightRadius;
    d.lightColor = definition.lightColor;
    d.lightOffset = definition.lightOffset;
    container = std::make_unique<EmitterAttractorContainer>(d, system, lights);
}

BoneEffects::~BoneEffects() = default;

void BoneEffects::attach(const IAnimatedObjectModel& model) {
    if (attached)
        return;
    // Once this is set, a further attach does nothing, even with another model.
    attached = true;
    container->attachAttractors(model);
    container->attachEmitters(model);
    container->clearPairing();
}

void BoneEffects::setOwner(const GameObject* newOwner) {
    owner = newOwner;
    if (owner)
        ownerRotation = owner->getRotation();
    // The container gets the address of the member copy, so later refreshes of ownerRotation show
    // through it; without an owner it gets null.
    container->setOwner(owner ? &ownerRotation : nullptr);
}

void BoneEffects::updateTransforms(const IAnimatedObjectModel& model, const Pose& pose) {
    // Refreshed before the container updates, so the pointer given in setOwner shows this call's
    // rotation.
    if (owner)
        ownerRotation = owner->getRotation();
    EmitterAttractorContainer::Pose p;
    p.position = pose.position;
    p.rotation = pose.rotation;
    p.scale = pose.scale;
    p.definitionScale = pose.definitionScale;
    p.lowerBy = pose.lowerBy;
    container->updateTransforms(model, p);
}

void BoneEffects::enableAll() {
    container->enableAll();
}

void BoneEffects::disableAll() {
    container->disableAll();
}

void BoneEffects::start() {
    container->start();
}

void BoneEffects::stop() {
    container->stop();
}

bool BoneEffects::isActive() const {
    return container->isActive();
}
