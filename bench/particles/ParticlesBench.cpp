// Particles on the headless device: the frame's simulation (emission, upload,
// the compute passes and the full sort of the 16384-slot ring) and its draw,
// each ended by a finish of the GPU, with sixty of the shipped campfire and
// torch emitters running (a couple of thousand live particles; every slot
// is simulated, sorted and drawn whether live or not); then the CPU build of
// one cell's foliage
// package on a worker thread (the terrain builds them there); last the
// sky's 3-D clouds: the shipped cloud types' 400 clouds once all are on the
// GPU, a frame being the advance of all 16384 slots, one sort step and the
// draw of every slot.
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"
#include "environment/CloudLibrary.h"
#include "environment/CloudSystem.h"
#include "environment/SkyState.h"
#include "environment/ParticleSystem.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/DiffuseBuffer.h"
#include "render/Renderer.h"
#include "bench/support/HeadlessBench.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
}

int main() {
    HeadlessBench bench(320, 180);
    if (!bench.ready())
        return 1;
    bench.config.particleLimit = 0;
    D3DGlobals* d3d = D3DGlobals::getInstance();
    BaseCamera camera;
    EngineGlobals::getInstance()->camera = &camera;
    {
        Renderer renderer;
        FrameView view;
        view.width = 320;
        view.height = 180;
        renderer.Initialize(view);
        camera.setProjection(renderer.getView().projection);
        camera.position = {0, 2, 6};
        camera.update();

        ParticleSystem particles(&renderer);
        particles.initialize();
        const uint32_t count = particles.getLimits().count;
        // Endless emitters spread over a few metres in front of the camera.
        for (int i = 0; i < 40; ++i)
            particles.createEmitterAt(i % 2 ? L"Campfire Flame" : L"Campfire Smoke", {i % 8 - 4.0, 0.0, -(i / 8.0)});
        for (int i = 0; i < 20; ++i)
            particles.createEmitterAt(L"Torch Flame", {i % 5 - 2.0, 1.0, -3.0 - i / 5});
        gpu::RenderTargetView* target = renderer.getDiffuseBuffer()->getRTV();
        const int warmup = 60, frames = 120;
        double simulate = 0, draw = 0;
        uint64_t emitted = 0;
        for (int f = 0; f < warmup + frames; ++f) {
            const Clock::time_point a = Clock::now();
            particles.update(1.0f / 60.0f, camera.position);
            d3d->context->finish();
            const Clock::time_point b = Clock::now();
            d3d->context->setRenderTargets(1, &target, renderer.getDepthBuffer()->getReadOnlyDSV());
            d3d->setViewport(320, 180);
            particles.draw(camera.viewMatrix, renderer.getView().projection);
            d3d->context->setRenderTargets(0, nullptr, nullptr);
            d3d->context->finish();
            const Clock::time_point c = Clock::now();
            if (f >= warmup) {
                simulate += ms(a, b);
                draw += ms(b, c);
                emitted += particles.getLastEmitted();
            }
        }
        std::printf("particles: ring of %u slots, %.0f new particles a frame, %d frames at 320x180\n", count,
                    double(emitted) / frames, frames);
        std::printf("  simulate (emit, upload, compute, full sort): %.2f ms a frame\n", simulate / frames);
        std::printf("  draw (every slot, sorted):                   %.2f ms a frame\n", draw / frames);

        CloudLibrary library;
        library.load();
        SkyState state;
        state.name = L"Bench";
        state.cloudHeight = 120;
        for (const auto& type : library.getTypes())
            state.cloudTypes.push_back(type.get());
        CloudSystem clouds(library, &renderer);
        clouds.initialize(renderer.getView());
        std::mt19937 random(3);
        if (!clouds.spawn(state, camera.position, random)) {
            std::printf("clouds: no shipped cloud types\n");
        } else {
            const size_t spawned = clouds.getPendingCount() + clouds.getFrameAdditions().size();
            int uploadFrames = 0;
            auto cloudFrame = [&] {
                d3d->context->setRenderTargets(1, &target, renderer.getDepthBuffer()->getReadOnlyDSV());
                d3d->setViewport(320, 180);
                clouds.frame(1.0f / 60.0f, camera.position, camera.viewMatrix, {});
                d3d->context->setRenderTargets(0, nullptr, nullptr);
                d3d->context->finish();
            };
            while (!clouds.getFrameAdditions().empty()) {
                cloudFrame();
                ++uploadFrames;
            }
            double cloudTime = 0;
            for (int f = 0; f < frames; ++f) {
                const Clock::time_point a = Clock::now();
                cloudFrame();
                cloudTime += ms(a, Clock::now());
            }
            std::printf("clouds: %zu particles spawned in 400 clouds, on the GPU after %d frames\n", spawned,
                        uploadFrames);
            std::printf("  frame (advance 16384 slots, one sort step, draw): %.2f ms a frame\n", cloudTime / frames);
        }
    }

    BillboardSystem kinds;
    kinds.load();
    double build = 0;
    size_t quads = 0;
    const int cells = 50;
    std::thread worker([&] {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> where(0.0, 32.0);
        const wchar_t* names[] = {L"Grass Tuft", L"Wildflowers", L"Tall Grass", L"Bush"};
        for (int c = 0; c < cells; ++c) {
            const Clock::time_point a = Clock::now();
            BillboardPackage package(&kinds);
            // A grassy cell: about one billboard in every other surface voxel.
            for (int i = 0; i < 512; ++i) {
                const int32_t voxel[3] = {i % 32, 8, i / 32};
                package.add(names[i % 4], {where(random), 8.0, where(random)}, 0.0f, float(i), 1.0f, voxel);
            }
            package.rebuild(c, 0, 0, 0.0f, false);
            build += ms(a, Clock::now());
            quads += package.getInstanceCount();
        }
    });
    worker.join();
    std::printf("foliage: %.3f ms to build one cell's package on a worker (512 billboards, %zu quads)\n", build / cells,
                quads / cells);

    EngineGlobals::getInstance()->camera = nullptr;
    return 0;
}
