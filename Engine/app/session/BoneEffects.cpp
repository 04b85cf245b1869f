/*
 * Forwards a character's bone effects to an EmitterAttractorContainer, adding a one-time attach
 * and a local copy of the owner's rotation for the container to point at.
 */
#include "app/session/BoneEffects.h"

#include "environment/EmitterAttractorContainer.h"
#include "gameplay/GameObject.h"

BoneEffects::BoneEffects(const Definition& definition, ParticleSystem& system, LightManager* lights) {
    container = std::make_unique<EmitterAttractorContainer>(definition, system, lights);
}

BoneEffects::~BoneEffects() = default;

void BoneEffects::attach(const IAnimatedObjectModel& model) {
    // Nothing here resets the flag, so later calls are ignored, even with another model.
    if (attached)
        return;
    attached = true;
    container->attachAttractors(model);
    container->attachEmitters(model);
    container->clearPairing();
}

void BoneEffects::setOwner(const GameObject* newOwner) {
    owner = newOwner;
    if (owner)
        ownerRotation = owner->getRotation();
    // The container gets the address of the member, not of the owner's value, so
    // updateTransforms() refreshes the member before the container runs.
    container->setOwner(owner ? &ownerRotation : nullptr);
}

void BoneEffects::updateTransforms(const IAnimatedObjectModel& model, const Pose& pose) {
    if (owner)
        ownerRotation = owner->getRotation();
    container->updateTransforms(model, pose);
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
