/*
 * Turns lists of game objects into plain instances and passes them to the renderer of their kind.
 * A world pass enters through draw or drawShadow, which hand over to the object system; its lists
 * come back through the render methods with one group at a time.
 */
#include "app/session/ObjectModelRenderers.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "models/IMorphModelRenderer.h"

ObjectModelRenderers::ObjectModelRenderers(Renderer& renderer) : staticModels(renderer), animatedModels(renderer) {}

bool ObjectModelRenderers::initialize() {
    // Both run before the results are joined, so a failed static renderer does not keep the
    // animated one from being set up.
    bool staticReady = staticModels.initialize();
    bool animatedReady = animatedModels.initialize();
    return staticReady && animatedReady;
}

void ObjectModelRenderers::setWorld(GameObjectSystem* system, const PhysicsWorld* world) {
    objects = system;
    physics = world;
}

// One buffer serves all groups: the returned reference shows this group until the next call
// refills it, so a renderer has to be done with it by then.
const std::vector<ModelInstance>& ObjectModelRenderers::instancesOf(const std::vector<GameObject*>& group) {
    scratch.clear();
    // Without a current hit nothing is marked, whatever `hitObject` holds; null entries are
    // skipped below, so a null here matches no object.
    const GameObject* aimed = physics && physics->hit ? physics->hitObject : nullptr;
    for (GameObject* o : group) {
        if (!o)
            continue;
        ModelInstance m;
        m.position = o->getPosition();
        m.rotation = o->getRotation();
        m.scale = o->getScale();
        m.boundingSphere = o->getBoundingSphere();
        m.renderOffset = o->getModelOffset();
        m.model = o->model;
        m.shouldRender = o->shouldRender;
        m.aimed = o == aimed;
        m.castsShadows = o->castsShadows();
        m.alphaShadows = o->usesAlphaShadows();
        scratch.push_back(m);
    }
    return scratch;
}

void ObjectModelRenderers::renderStatic(const std::vector<GameObject*>& group) {
    staticModels.render(instancesOf(group));
}

void ObjectModelRenderers::renderStaticShadows(const std::vector<GameObject*>& group) {
    staticModels.renderShadows(instancesOf(group));
}

void ObjectModelRenderers::renderAnimated(const std::vector<GameObject*>& group, bool heldMode) {
    animatedModels.render(instancesOf(group), heldMode);
}

void ObjectModelRenderers::renderMorph(const std::vector<GameObject*>& group, bool heldMode) {
    if (morph)
        morph->renderMorph(instancesOf(group), heldMode);
}

void ObjectModelRenderers::renderMorphGroup(const std::vector<GameObject*>& group, bool heldMode) {
    if (morph)
        morph->renderMorphGroup(instancesOf(group), heldMode);
}

void ObjectModelRenderers::draw(const glm::mat4&, const glm::mat4&) {
    if (objects)
        objects->draw();
}

void ObjectModelRenderers::drawShadow(const glm::mat4&) {
    if (objects)
        objects->drawShadow(nullptr);
}
