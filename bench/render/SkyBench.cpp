// The sky dome and the 3-D clouds over the shipped generator's world on the
// headless device at 1280x720, the clouds spawned as the game spawns them
// and every frame a quarter of a second long, so every run draws the same
// frames: for each view and time of day, the CPU of the sky's forward pass
// over all threads (the device drained before and after it), the calling
// thread's share of it, and the cloud compute that runs before the frame.
//
//   sky_bench [frames per view, default 12] [folder for the pictures]
// With a folder, each view's last frame is written there as a PNG (the
// tone-mapped picture) and as raw RGBA16F (the lit picture), for comparing
// two builds pixel for pixel.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/session/TerrainRenderer.h"
#include "core/Timer.h"
#include "environment/Sky.h"
#include "environment/TerrainSkySurroundings.h"
#include "environment/WorldTimer.h"
#include "gameplay/MaterialSystem.h"
#include "render/BaseCamera.h"
#include "render/DiffuseBuffer.h"
#include "render/GpuTextureArrayFactory.h"
#include "render/IFrameRecorder.h"
#include "render/Renderer.h"
#include "render_world/GeneratedWorld.h"
#include "render_world/PngWriter.h"
#include "bench/support/HeadlessBench.h"

namespace {
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int64_t kTicksPerSecond = 4;

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}
void finish() { D3DGlobals::getInstance()->context->finish(); }

// The sky's forward step timed with the device drained around it.
class SkyStep : public IFrameRecorder {
public:
    void record(const char* step) override {
        const bool sky = std::string(step) == "forward: sky dome and clouds";
        if (inSky || sky) {
            finish();
            const double all = cpuMs(CLOCK_PROCESS_CPUTIME_ID), own = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            if (inSky) {
                allMs += all - allStart;
                ownMs += own - ownStart;
            }
            allStart = all;
            ownStart = own;
        }
        inSky = sky;
    }
    double allMs = 0, ownMs = 0;

private:
    bool inSky = false;
    double allStart = 0, ownStart = 0;
};
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 12;
    const std::string pictures = argc > 2 ? argv[2] : "";
    HeadlessBench bench(kWidth, kHeight, HeadlessBench::Materials::Copied);
    if (!bench.ready())
        return 1;
    GpuTextureArrayFactory arrays;
    MaterialSystem materials(arrays);
    materials.load();
    GeneratedWorld world(materials, bench.config, 1234);
    const TerrainGenerator& generator = world.terrain->getGenerator();

    EngineGlobals* globals = EngineGlobals::getInstance();
    int64_t ticks = 0;
    Timer frameClock([&ticks] { return ticks; }, kTicksPerSecond);
    frameClock.start();
    globals->timer = &frameClock;
    std::mt19937 random(7);
    globals->random = &random;

    Renderer renderer;
    FrameView view;
    view.width = float(kWidth);
    view.height = float(kHeight);
    view.farPlane = FrameView::farPlaneFor(bench.config.viewDistance);
    renderer.Initialize(view);
    WorldTimer clock;
    Sky sky(renderer);
    sky.setClock(&clock);
    sky.initialize();
    TerrainSkySurroundings around(generator);
    sky.setSurroundings(&around);
    TerrainRenderer terrainRenderer(*world.terrain, renderer, &materials);
    renderer.addRenderable(&terrainRenderer);
    renderer.addRenderable(&sky.geometryPass());
    renderer.addSecondaryRenderable(&sky.forwardPass());

    BaseCamera camera;
    camera.setProjection(renderer.getView().projection);
    camera.position = {GeneratedWorld::kX, generator.getSurfaceHeight(GeneratedWorld::kX, GeneratedWorld::kZ) + 1.6,
                       GeneratedWorld::kZ};
    globals->camera = &camera;
    // The cloud compute's CPU over all threads, the device drained.
    double prepareMs = 0;
    auto frame = [&](bool timed) {
        ++ticks;
        frameClock.tick();
        camera.update();
        if (timed)
            finish();
        const double start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        sky.prepareClouds(camera.position, camera.viewMatrix);
        if (timed) {
            finish();
            prepareMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start;
        }
        renderer.Render(&camera);
    };

    // The game's first view; every cloud reaches the ring and fades in.
    clock.setTime(1000.0f);
    camera.pitch = 0.25f;
    camera.setYaw(0.6f);
    for (int i = 0; i < 100; ++i)
        frame(false);
    finish();

    const struct {
        const char* name;
        float time, pitch, yaw;
    } views[] = {
        {"morning, towards the valley", 1000.0f, 0.1f, 3.7f},
        {"morning, looking up", 1000.0f, -0.5f, 0.6f},
        {"dusk, towards the low sun", 1750.0f, 0.0f, 2.4f},
        {"night, looking up", 100.0f, -0.6f, 4.0f},
        // Clock 2000 puts the moon 30 degrees up, south-west: it fills the
        // middle of the view.
        {"night, towards the moon", 2000.0f, -0.5236f, -0.7854f},
    };
    int index = 0;
    for (const auto& v : views) {
        clock.setTime(v.time);
        camera.pitch = v.pitch;
        camera.setYaw(v.yaw);
        for (int i = 0; i < 3; ++i)  // the exposure follows
            frame(false);
        SkyStep step;
        prepareMs = 0;
        renderer.setRecorder(&step);
        for (int i = 0; i < frames; ++i)
            frame(true);
        renderer.setRecorder(nullptr);
        std::printf("%-34s sky pass: %6.2f ms CPU over all threads, %5.2f ms on the calling thread; "
                    "cloud compute %5.2f ms\n",
                    v.name, step.allMs / frames, step.ownMs / frames, prepareMs / frames);
        if (!pictures.empty()) {
            const std::string base = pictures + "/view" + std::to_string(index);
            std::vector<uint8_t> bytes;
            finish();
            D3DGlobals::getInstance()->context->readTexture(D3DGlobals::getInstance()->swapChain->buffer().get(), 0, 0,
                                                            bytes);
            writePng(base + ".png", bytes, kWidth, kHeight);
            auto* lit = static_cast<gpu::Texture2D*>(renderer.getDiffuseBuffer()->getSRV()->resource().get());
            D3DGlobals::getInstance()->context->readTexture(lit, 0, 0, bytes);
            std::ofstream(base + ".rgba16f", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        ++index;
    }
    std::fflush(stdout);
    globals->camera = nullptr;
    globals->timer = nullptr;
    globals->random = nullptr;
    return 0;
}
