// Instanced static models on the headless device: 10,000 crates on a grid
// in front of the camera, drawn by the static-model renderer in the
// geometry pass and into the three shadow cascades, at 320x180 and
// 1280x720. Every step of the frame ends with a finish of the GPU, so the
// split times include each pass's GPU work.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "models/Model.h"
#include "models/ModelRenderer.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/DirectionalLight.h"
#include "render/IFrameRecorder.h"
#include "render/IWorldRenderable.h"
#include "render/Renderer.h"
#include "render/ShaderManager.h"

namespace {
using Clock = std::chrono::steady_clock;

struct PassTimer : IFrameRecorder {
    void record(const char* step) override {
        D3DGlobals::getInstance()->context->finish();
        const Clock::time_point now = Clock::now();
        if (!current.empty() && (current == "geometry pass" || current == "shadow pass"))
            totals[current] += std::chrono::duration<double, std::milli>(now - last).count();
        current = step;
        last = now;
    }
    std::map<std::string, double> totals;
    std::string current;
    Clock::time_point last;
};

struct Crates : IWorldRenderable {
    ModelRenderer& models;
    std::vector<ModelInstance>& group;
    Crates(ModelRenderer& m, std::vector<ModelInstance>& g) : models(m), group(g) {}
    void draw(const glm::mat4&, const glm::mat4&) override { models.render(group); }
    void drawShadow(const glm::mat4&) override { models.renderShadows(group); }
};
}  // namespace

int main() {
    DebugOutput::getInstance()->setOwnerThread();
    DebugOutput::getInstance()->setNarrowSink([](int, int priority, const std::string& text) {
        if (priority >= ePriorityError)
            std::fprintf(stderr, "%s", text.c_str());
    });
    D3DGlobals* g = D3DGlobals::getInstance();
    if (!g->createHeadlessDevice(1280, 720)) {
        std::fprintf(stderr, "no headless GL 4.5 device\n");
        return 1;
    }
    g->backBuffer = new BackBuffer();
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
    EngineGlobals* e = EngineGlobals::getInstance();
    e->gameConfig = &config;
    auto* shaders = new ShaderManager(1);
    e->shaderManager = shaders;
    auto* content = new ContentManager();
    e->contentManager = content;
    int status = 0;
    {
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
        Model crate("Models/Storage/crate.obj", content);
        if (!models.initialize() || !crate.isValid()) {
            std::fprintf(stderr, "the static-model shader or the crate did not load\n");
            status = 1;
        } else {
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
            e->camera = &camera;
            for (auto [w, h] : {std::pair{320.0f, 180.0f}, std::pair{1280.0f, 720.0f}}) {
                renderer.resize(w, h);
                camera.setProjection(renderer.getView().projection);
                camera.update();
                for (int i = 0; i < 2; ++i)
                    renderer.Render(&camera);  // warm-up: shader programs
                g->context->finish();
                const int frames = 4;
                models.drawCalls = models.instancesDrawn = 0;
                const auto start = Clock::now();
                for (int i = 0; i < frames; ++i)
                    renderer.Render(&camera);
                g->context->finish();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
                const unsigned draws = models.drawCalls / frames, instances = models.instancesDrawn / frames;
                PassTimer timer;
                renderer.setRecorder(&timer);
                for (int i = 0; i < frames; ++i) {
                    renderer.Render(&camera);
                    timer.record("");
                }
                renderer.setRecorder(nullptr);
                std::printf(
                    "%.0fx%.0f, %zu objects: %.2f ms a frame (%.1f frames a second), %u instanced draws, "
                    "%u instances drawn (geometry and shadow passes)\n",
                    w, h, group.size(), ms, 1000.0 / ms, draws, instances);
                for (const auto& [name, total] : timer.totals)
                    std::printf("  %-14s %8.2f ms a frame\n", name.c_str(), total / frames);
            }
            renderer.clearRenderables();
            e->camera = nullptr;
        }
    }
    delete content;
    delete shaders;
    e->contentManager = nullptr;
    e->shaderManager = nullptr;
    e->gameConfig = nullptr;
    delete g->backBuffer;
    g->backBuffer = nullptr;
    return status;
}
