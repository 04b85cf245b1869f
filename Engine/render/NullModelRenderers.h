/*
 * Accepts static, shadow, animated and morph draw calls and ignores their object lists, so game
 * code can run the same calls with no graphics behind them.
 */
#pragma once
#include "render/IModelRenderers.h"

// Model renderers where nothing draws (servers, tests).
class NullModelRenderers : public IModelRenderers {
public:
    void renderStatic(const std::vector<GameObject*>&) override {}
    void renderStaticShadows(const std::vector<GameObject*>&) override {}
    void renderAnimated(const std::vector<GameObject*>&, bool) override {}
    void renderMorph(const std::vector<GameObject*>&, bool) override {}
    void renderMorphGroup(const std::vector<GameObject*>&, bool) override {}
};
