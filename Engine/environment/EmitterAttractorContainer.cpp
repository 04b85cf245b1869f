/*
 * Hangs particle emitters and attractors on a model's bones and moves them with it, along with one
 * optional point light. Attractors are attached first, because attachEmitters reads the slots they
 * leave in pairing; updateTransforms then places everything from the current pose. Attachments are
 * grouped by bone, so the model is asked for a bone's transform once per update. Two pairs of
 * switches share the active flag: start and stop act on changes alone, while enableAll and
 * disableAll act every time and also govern the light.
 */
#include "environment/EmitterAttractorContainer.h"

#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "environment/IParticleEmitter.h"
#include "environment/ParticleAttractor.h"
#include "environment/ParticleSystem.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "render/LightManager.h"
#include "render/PointLight.h"

// lightDefined keeps the definition's original light setting, since disableAll clears the working
// flag and enableAll has to restore it.
EmitterAttractorContainer::EmitterAttractorContainer(const Definition& definition, ParticleSystem& particles,
                                                     LightManager* lights)
    : definition(definition), particles(particles), lights(lights), lightDefined(definition.light) {}

EmitterAttractorContainer::~EmitterAttractorContainer() {
    // The groups hold plain pointers to emitters that the particle system must take back, so that
    // system has to outlive this container.
    for (Group& g : groups) {
        for (IParticleEmitter* e : g.emitters)
            particles.destroyEmitter(e);
        g.attractors.clear();  // each gives its slot back
    }
    releaseLight();
}

// Walks two parallel lists and logs and skips entries without a usable bone, so one bad entry does
// not stop the rest. missing is a format string and must take two strings, the attachment's name
// and then the bone's. attach receives the original index, with which it finds the entry's offset.
void EmitterAttractorContainer::attachEach(const IAnimatedObjectModel& model, const std::vector<std::wstring>& names,
                                           const std::vector<std::wstring>& bones, const wchar_t* desync,
                                           const wchar_t* missing, const AttachOne& attach) {
    DebugOutput* log = DebugOutput::getInstance();
    for (size_t i = 0; i < names.size(); ++i) {
        // An entry past the bone list has no bone: it is skipped after its message.
        if (i >= bones.size()) {
            log->printChannelPriority(eDebugChannelGameObjects, ePriorityError, L"%s", desync);
            continue;
        }
        const int bone = model.getBoneIndex(toNarrow(bones[i]));
        if (bone < 0) {
            log->printChannelPriority(eDebugChannelGameObjects, ePriorityError, missing, names[i].c_str(),
                                      bones[i].c_str());
            continue;
        }
        attach(i, bone, groupOf(bone));
    }
}

// Finds the bone's group or adds an empty one, so attractors and emitters on the same bone end up
// together.
EmitterAttractorContainer::Group& EmitterAttractorContainer::groupOf(int bone) {
    for (Group& g : groups)
        if (g.bone == bone)
            return g;
    groups.emplace_back();
    groups.back().bone = bone;
    return groups.back();
}

void EmitterAttractorContainer::attachAttractors(const IAnimatedObjectModel& model) {
    attachEach(model, definition.attractorNames, definition.attractorBones,
               L"Desync attaching attractors to character bones.",
               L"Attempting to attach attractor %s to bone %s.  Couldn't find bone.",
               [this](size_t i, int bone, Group& group) {
                   std::unique_ptr<ParticleAttractor> a = particles.createAttractor(definition.attractorNames[i]);
                   if (!a)
                       return;
                   // Registration comes before the slot is read for pairing. A negative slot is
                   // recorded as 0, the value with which an emitter has no attractor.
                   a->registerWith(particles);
                   a->setBoneIndex(bone);
                   pairing.push_back(a->getSlot() < 0 ? 0u : uint32_t(a->getSlot()));
                   group.attractors.push_back(std::move(a));
                   // Added together with the attractor, even when the definition gives no offset,
                   // because updateTransforms indexes both lists with the same i.
                   group.attractorOffsets.push_back(
                       i < definition.attractorOffsets.size() ? definition.attractorOffsets[i] : glm::vec3(0.0f));
               });
}

void EmitterAttractorContainer::attachEmitters(const IAnimatedObjectModel& model) {
    attachEach(
        model, definition.emitterNames, definition.emitterBones, L"Desync attaching emitters to character bones.",
        L"Attempting to attach emitter %s to bone %s.  Couldn't find bone.", [this](size_t i, int, Group& group) {
            IParticleEmitter* e = particles.createEmitter(definition.emitterNames[i]);
            if (!e)
                return;
            if (i < definition.emitterOffsets.size())
                e->setAttachmentOffset(definition.emitterOffsets[i]);
            group.emitters.push_back(e);
            // Emitter entry i follows the attractor of attractor entry i.
            if (i < pairing.size())
                e->setAttractorSlot(pairing[i]);
        });
    // Set without switching the emitters, so a start() right after this returns at once.
    active = true;
}

// The emitters keep the pointer and read it when they emit, so the rotation must stay alive. Null
// makes them use their bone's rotation again. Emitters attached later do not receive it.
void EmitterAttractorContainer::setOwner(const glm::quat* rotation) {
    for (Group& g : groups)
        for (IParticleEmitter* e : g.emitters)
            e->setParentRotation(rotation);
}

void EmitterAttractorContainer::updateTransforms(const IAnimatedObjectModel& model, const Pose& pose) {
    for (Group& g : groups) {
        glm::dvec3 p = pose.position;
        glm::quat r = pose.rotation;
        float s = pose.scale;
        // The pose goes in as the starting value and the bone's transform comes back in the same
        // variables. On failure the group keeps its last placement.
        if (!model.getBoneTransform(g.bone, p, r, s))
            continue;
        p.y -= pose.lowerBy;
        for (IParticleEmitter* e : g.emitters) {
            e->setPosition(p);
            e->setRotation(r);
        }
        // The offset is scaled and turned with the bone here, whereas emitters apply their own
        // attachment offset when they emit. With offset (0, 1, 0), scale 2 and no rotation the
        // attractor lands at p + (0.01, 2.01, 0.01).
        for (size_t i = 0; i < g.attractors.size(); ++i)
            g.attractors[i]->setPosition(p + glm::dvec3(r * (s * g.attractorOffsets[i])) + glm::dvec3(0.01), false);
    }
    if (!definition.light) {
        releaseLight();
        return;
    }
    // The light is taken at the first update that wants one, which also brings it back after
    // enableAll.
    if (!light && lights)
        light = lights->addPointLight();
    if (!light)
        return;
    // Size relative to the scale the light was defined for: 3 against 1.5 doubles its radius,
    // colour and offset. A definition scale of zero would divide by zero and counts as 1.
    const float k = pose.definitionScale != 0.0f ? pose.scale / pose.definitionScale : 1.0f;
    light->radius = k * definition.lightRadius;
    light->color = k * definition.lightColor;
    light->position = pose.position + glm::dvec3(k * definition.lightOffset);
}

void EmitterAttractorContainer::switchAll(bool on) {
    for (Group& g : groups)
        for (IParticleEmitter* e : g.emitters)
            e->setEmitting(on);
}

void EmitterAttractorContainer::enableAll() {
    switchAll(true);
    active = true;
    // A model defined without a light takes none (not one of radius 0).
    definition.light = lightDefined;
}

void EmitterAttractorContainer::disableAll() {
    switchAll(false);
    active = false;
    definition.light = false;
    // A container switched off is no longer moved: its light goes now.
    releaseLight();
}

// The early return matters because switching on a running emitter restarts its age and counters.
void EmitterAttractorContainer::start() {
    if (active)
        return;
    switchAll(true);
    active = true;
}

// The light setting is left alone, so a light still follows the model in updateTransforms, unlike
// after disableAll.
void EmitterAttractorContainer::stop() {
    if (!active)
        return;
    switchAll(false);
    active = false;
}

void EmitterAttractorContainer::releaseLight() {
    if (light && lights)
        lights->removePointLight(light);
    light = nullptr;
}
