// Instanced static models on the headless device: 10,000 crates on a grid
// in front of the camera, drawn by the static-model renderer in the
// geometry pass and into the three shadow cascades, at 320x180 and
// 1280x720. Every step of the frame ends with a finish of the GPU, so the
// split times include each pass's GPU work.
#include <cstdio>
#include <string>
#include <vector>

#include "models/Model.h"
#include "models/ModelRenderer.h"
#include "render/BaseCamera.h"
#include "render/DirectionalLight.h"
#include "render/IWorldRenderable.h"
#include "render/Renderer.h"
#include "bench/support/FrameTimer.h"
#include "bench/support/HeadlessBench.h"

namespace {
struct Crates : IWorldRenderable {
    ModelRenderer& models;
    std::vector<ModelInstance>& group;
    Crates(ModelRenderer& m, std::vector<ModelInstance>& g) : models(m), group(g) {}
    void draw(const glm::mat4&, const glm::mat4&) override { models.render(group); }
    void drawShadow(const glm::mat4&) override { models.renderShadows(group); }
};

// Only the passes the crates are drawn in.
std::string modelPasses(const std::string& step) {
    return step == "geometry pass" || step == "shadow pass" ? step : std::string();
}
}  // namespace

int main() {
    HeadlessBench bench(1280, 720);
    if (!bench.ready())
        return 1;
    Renderer renderer;
    FrameView view;
    view.width = 1280;
    view.height = 720;
    renderer.Initialize(view);
    DirectionalLight* sun = renderer.getLightManager().addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.8f, -0.6f, 0.5f));
    sun->intensity = 0.9f;
    renderer.getShadowRenderer().shadowIntensity = 1.0f;
    ModelRenderer models(renderer);
    Model crate("Models/Storage/crate.obj", bench.content);
    if (!models.initialize() || !crate.isValid()) {
        std::fprintf(stderr, "the static-model shader or the crate did not load\n");
        return 1;
    }
    // 100 x 100 crates, 2 m apart, on the ground ahead of the camera.
    std::vector<ModelInstance> group;
    for (int x = 0; x < 100; ++x)
        for (int z = 0; z < 100; ++z) {
            ModelInstance m;
            m.model = &crate;
            m.position = {x * 2.0 - 100.0, 0.0, -4.0 - z * 2.0};
            m.boundingSphere = {0.0f, 0.4f, 0.0f, 0.7f};
            group.push_back(m);
        }
    Crates crates(models, group);
    renderer.addRenderable(&crates);
    BaseCamera camera;
    camera.position = {0.0, 12.0, 0.0};
    camera.pitch = 0.35f;
    EngineGlobals::getInstance()->camera = &camera;
    FrameTimer timer(renderer, camera, modelPasses);
    for (auto [w, h] : FrameTimer::kSizes) {
        timer.resize(w, h);
        timer.warmUp(2);  // shader programs
        const int frames = 4;
        models.drawCalls = models.instancesDrawn = 0;
        const double ms = timer.msPerFrame(frames);
        const unsigned draws = models.drawCalls / frames, instances = models.instancesDrawn / frames;
        const auto split = timer.splitMsPerFrame(frames);
        std::printf(
            "%.0fx%.0f, %zu objects: %.2f ms a frame (%.1f frames a second), %u instanced draws, "
            "%u instances drawn (geometry and shadow passes)\n",
            w, h, group.size(), ms, 1000.0 / ms, draws, instances);
        for (const auto& [name, perFrame] : split)
            std::printf("  %-14s %8.2f ms a frame\n", name.c_str(), perFrame);
    }
    renderer.clearRenderables();
    EngineGlobals::getInstance()->camera = nullptr;
    return 0;
}
