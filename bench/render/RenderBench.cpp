// Frame time of the renderer over the shipped generator's 125 cells on the
// headless device, at 320x180 and 1280x720, split by pass: every step of the
// frame ends with a finish of the GPU, so each pass's time includes its GPU
// work (and the frame's total is a little above an unsplit frame's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/states/TerrainRenderer.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/MaterialSystem.h"
#include "render/BackBuffer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/IFrameRecorder.h"
#include "render/Renderer.h"
#include "render/ShaderManager.h"
#include "render_world/GeneratedWorld.h"

namespace {
using Clock = std::chrono::steady_clock;

// Times from one step's start to the next, the GPU drained at each.
struct PassTimer : IFrameRecorder {
    void record(const char* step) override {
        D3DGlobals::getInstance()->context->finish();
        const Clock::time_point now = Clock::now();
        if (!current.empty())
            totals[bucket(current)] += std::chrono::duration<double, std::milli>(now - last).count();
        current = step;
        last = now;
    }
    void endFrame() {
        record("");
        current.clear();
    }
    static std::string bucket(const std::string& step) {
        if (step == "geometry pass")
            return "geometry";
        if (step == "shadow pass")
            return "shadows";
        if (step == "lighting")
            return "lighting";
        if (step.rfind("bloom", 0) == 0)
            return "bloom";
        if (step == "luminance")
            return "luminance (with mips)";
        if (step == "tone map")
            return "tone map";
        return "other";
    }
    std::map<std::string, double> totals;
    std::string current;
    Clock::time_point last;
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
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorrick_render_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Materials");
    std::filesystem::copy(VORRICK_SOURCE_DIR "/Assets/Materials/textures", folder / "Materials/textures",
                          std::filesystem::copy_options::recursive);
    GameConfig config{GameConfig::DefaultsOnly{}};
    config.searchFolders = {toWide(folder.string())};
    config.fallbackDirectory = toWide(VORRICK_SOURCE_DIR "/Assets");
    EngineGlobals* e = EngineGlobals::getInstance();
    e->gameConfig = &config;
    auto* shaders = new ShaderManager(1);
    e->shaderManager = shaders;
    auto* content = new ContentManager();
    e->contentManager = content;
    GpuTextureArrayFactory arrays;

    int status = 0;
    {
        MaterialSystem materials(arrays);
        materials.load();
        const auto buildStart = Clock::now();
        GeneratedWorld world(materials, config);
        std::printf("world: %zu cells built in %.0f ms (generation, contouring, upload)\n", world.terrain->cellCount(),
                    std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count());

        Renderer renderer;
        FrameView view;
        view.width = 1280;
        view.height = 720;
        view.farPlane = FrameView::farPlaneFor(config.viewDistance);
        renderer.Initialize(view);
        DirectionalLight* sun = renderer.getLightManager().addDirectionalLight();
        sun->direction = glm::normalize(glm::vec3(0.8f, -0.15f, 0.5f));
        sun->intensity = 0.9f;
        renderer.getShadowRenderer().shadowIntensity = 1.0f;
        TerrainRenderer terrainRenderer(*world.terrain, renderer, &materials);
        renderer.addRenderable(&terrainRenderer);
        BaseCamera camera;
        camera.position = {GeneratedWorld::kX, world.surface + 24.0, GeneratedWorld::kZ};
        camera.pitch = 0.3f;
        camera.setYaw(0.6f);
        e->camera = &camera;

        for (auto [w, h] : {std::pair{320.0f, 180.0f}, std::pair{1280.0f, 720.0f}}) {
            renderer.resize(w, h);
            camera.setProjection(renderer.getView().projection);
            camera.update();
            for (int i = 0; i < 3; ++i)
                renderer.Render(&camera);  // warm-up: shader programs, mips
            g->context->finish();
            const int frames = 4;
            const auto start = Clock::now();
            for (int i = 0; i < frames; ++i)
                renderer.Render(&camera);
            g->context->finish();
            const double unsplit = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
            PassTimer timer;
            renderer.setRecorder(&timer);
            for (int i = 0; i < frames; ++i) {
                renderer.Render(&camera);
                timer.endFrame();
            }
            renderer.setRecorder(nullptr);
            std::printf("\n%.0fx%.0f: %.2f ms a frame (%.1f frames a second), %d cells drawn, %d triangles\n", w, h,
                        unsplit, 1000.0 / unsplit, world.terrain->drawnCells, world.terrain->drawnTriangles);
            for (const auto& [name, total] : timer.totals)
                std::printf("  %-22s %8.2f ms a frame\n", name.c_str(), total / frames);
        }
        e->camera = nullptr;
    }
    delete content;
    delete shaders;
    e->contentManager = nullptr;
    e->shaderManager = nullptr;
    e->gameConfig = nullptr;
    delete g->backBuffer;
    g->backBuffer = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
