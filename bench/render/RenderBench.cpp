// Frame time of the renderer over the shipped generator's 125 cells on the
// headless device, at 320x180 and 1280x720, split by pass: every step of the
// frame ends with a finish of the GPU, so each pass's time includes its GPU
// work (and the frame's total is a little above an unsplit frame's).
#include <chrono>
#include <cstdio>
#include <string>

#include "app/session/TerrainRenderer.h"
#include "gameplay/MaterialSystem.h"
#include "render/BaseCamera.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/Renderer.h"
#include "render_world/GeneratedWorld.h"
#include "bench/support/FramePasses.h"
#include "bench/support/FrameTimer.h"
#include "bench/support/HeadlessBench.h"

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

int main() {
    HeadlessBench bench(1280, 720, HeadlessBench::Materials::Copied);
    if (!bench.ready())
        return 1;
    GpuTextureArrayFactory arrays;
    MaterialSystem materials(arrays);
    materials.load();
    const auto buildStart = Clock::now();
    GeneratedWorld world(materials, bench.config);
    std::printf("world: %zu cells built in %.0f ms (generation, contouring, upload)\n", world.terrain->cellCount(),
                std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count());

    Renderer renderer;
    FrameView view;
    view.width = 1280;
    view.height = 720;
    view.farPlane = FrameView::farPlaneFor(bench.config.viewDistance);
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
    EngineGlobals::getInstance()->camera = &camera;

    FrameTimer timer(renderer, camera, framePass);
    for (auto [w, h] : FrameTimer::kSizes) {
        timer.resize(w, h);
        timer.warmUp(3);  // shader programs, mips
        const int frames = 4;
        const double unsplit = timer.msPerFrame(frames);
        const auto split = timer.splitMsPerFrame(frames);
        std::printf("\n%.0fx%.0f: %.2f ms a frame (%.1f frames a second), %d cells drawn, %d triangles\n", w, h,
                    unsplit, 1000.0 / unsplit, world.terrain->drawnCells, world.terrain->drawnTriangles);
        for (const auto& [name, perFrame] : split)
            std::printf("  %-22s %8.2f ms a frame\n", name.c_str(), perFrame);
    }
    EngineGlobals::getInstance()->camera = nullptr;
    return 0;
}
