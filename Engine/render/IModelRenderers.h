/*
 * Interface that takes batches of objects for static, animated and morph drawing; static drawing
 * alone has a shadow call here, and the animated and morph calls alone take a held mode.
 */
#pragma once
#include <vector>

class GameObject;
struct ShadowPassParams;

// The renderer's model renderers, fed one batch per model path.
class IModelRenderers {
public:
    virtual ~IModelRenderers() = default;
    virtual void renderStatic(const std::vector<GameObject*>& objects) = 0;
    virtual void renderStaticShadows(const std::vector<GameObject*>& objects) = 0;
    virtual void renderAnimated(const std::vector<GameObject*>& objects, bool heldMode) = 0;
    virtual void renderMorph(const std::vector<GameObject*>& objects, bool heldMode) = 0;
    virtual void renderMorphGroup(const std::vector<GameObject*>& objects, bool heldMode) = 0;
};
