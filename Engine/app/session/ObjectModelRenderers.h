#pragma once
#include "models/AnimatedModelRenderer.h"
#include "models/ModelInstance.h"
#include "models/ModelRenderer.h"
#include "render/IModelRenderers.h"
#include "render/IWorldRenderable.h"
#include <vector>

class GameObject;
class GameObjectSystem;
class IMorphModelRenderer;
class PhysicsWorld;
class Renderer;

// The model renderers the game objects' lists draw through: each group of
// objects becomes the instances the static, skinned and morph renderers
// read. As a renderable of the world it also draws the session's objects
// into the geometry pass and the shadow cascades.
class ObjectModelRenderers : public IModelRenderers, public IWorldRenderable {
public:
    explicit ObjectModelRenderers(Renderer& renderer);

    // False when a model shader cannot be loaded (that kind draws nothing).
    bool initialize();
    // The objects drawn by draw and drawShadow, and the aim that marks one
    // of them; either may be none.
    void setWorld(GameObjectSystem* objects, const PhysicsWorld* physics);
    void setMorphRenderer(IMorphModelRenderer* renderer) { morph = renderer; }

    void renderStatic(const std::vector<GameObject*>& objects) override;
    void renderStaticShadows(const std::vector<GameObject*>& objects) override;
    void renderAnimated(const std::vector<GameObject*>& objects, bool heldMode) override;
    void renderMorph(const std::vector<GameObject*>& objects, bool heldMode) override;
    void renderMorphGroup(const std::vector<GameObject*>& objects, bool heldMode) override;

    void draw(const glm::mat4& view, const glm::mat4& projection) override;
    void drawShadow(const glm::mat4& matrix) override;
    const char* stepName() const override { return "objects and hands"; }

    ModelRenderer& staticRenderer() { return staticModels; }
    AnimatedModelRenderer& animatedRenderer() { return animatedModels; }

private:
    const std::vector<ModelInstance>& instancesOf(const std::vector<GameObject*>& objects);

    ModelRenderer staticModels;
    AnimatedModelRenderer animatedModels;
    IMorphModelRenderer* morph = nullptr;
    GameObjectSystem* objects = nullptr;
    const PhysicsWorld* physics = nullptr;
    std::vector<ModelInstance> scratch;
};
