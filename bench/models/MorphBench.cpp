// Blend-shape deformation on the headless device: every frame each model's
// palette weights move, so every part of every model is deformed again (the
// worst case; unchanged models dispatch nothing). The shipped first-person
// hands are the morph model; the frame ends with a finish of the GPU.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "models/ModelLoader.h"
#include "models/MorphDeformManager.h"
#include "models/MorphModel.h"
#include "render/D3DGlobals.h"
#include "bench/support/HeadlessBench.h"

namespace {
using Clock = std::chrono::steady_clock;
}

int main() {
    HeadlessBench bench(320, 180);
    if (!bench.ready())
        return 1;
    D3DGlobals* d3d = D3DGlobals::getInstance();
    {
        MorphDeformManager& pass = MorphDeformManager::shared();
        if (!pass.initialize()) {
            std::printf("the deformation shader did not load\n");
            return 1;
        }
        ModelLoader loader(bench.content);
        for (int count : {1, 16, 128}) {
            std::vector<std::unique_ptr<IObjectModel>> models;
            for (int i = 0; i < count; ++i)
                models.emplace_back(loader.loadMorphModel("Models/Hands/hands.fbx"));
            if (!models[0]) {
                std::printf("the hands did not load\n");
                return 1;
            }
            const int warmup = 30, frames = 200;
            double total = 0;
            uint64_t vertices = 0, dispatches = 0;
            for (int f = 0; f < warmup + frames; ++f) {
                const float t = float(f % 60) / 60.0f;
                for (auto& m : models)
                    static_cast<MorphModel*>(m.get())->setPaletteWeights(t, 1.0f - t);
                const Clock::time_point a = Clock::now();
                pass.deformAll();
                d3d->context->finish();
                const Clock::time_point b = Clock::now();
                if (f >= warmup) {
                    total += std::chrono::duration<double, std::milli>(b - a).count();
                    vertices += pass.getDeformedVertexCount();
                    dispatches += pass.getDispatchCount();
                }
            }
            std::printf(
                "morph deformation, %3d hands models: %.3f ms per frame, %llu vertices and %llu dispatches "
                "per frame\n",
                count, total / frames, (unsigned long long)(vertices / frames),
                (unsigned long long)(dispatches / frames));
            // An unchanged frame for comparison: nothing is dispatched.
            const Clock::time_point a = Clock::now();
            pass.deformAll();
            d3d->context->finish();
            std::printf("  unchanged frame: %.3f ms, %u dispatches\n",
                        std::chrono::duration<double, std::milli>(Clock::now() - a).count(), pass.getDispatchCount());
        }
        pass.release();
    }
    return 0;
}
