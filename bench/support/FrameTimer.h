#pragma once
// Renderer frames timed whole and split by step. The split drains the GPU
// at every step, so each step's time includes its GPU work (and a split
// frame's total is a little above an unsplit frame's).
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/IFrameRecorder.h"
#include "render/Renderer.h"

class FrameTimer : public IFrameRecorder {
public:
    // The name a step's time is summed under; an empty name leaves it out.
    using Bucket = std::function<std::string(const std::string& step)>;

    // The two sizes every frame bench reports.
    static constexpr std::pair<float, float> kSizes[] = {{320.0f, 180.0f}, {1280.0f, 720.0f}};

    FrameTimer(Renderer& renderer, BaseCamera& camera, Bucket bucket)
        : renderer(renderer), camera(camera), bucket(std::move(bucket)) {}

    // The renderer's targets and the camera's projection at the size.
    void resize(float width, float height) {
        renderer.resize(width, height);
        camera.setProjection(renderer.getView().projection);
        camera.update();
    }
    // Frames that build shader programs and mips before any is timed.
    void warmUp(int frames) {
        for (int i = 0; i < frames; ++i)
            renderer.Render(&camera);
        finish();
    }
    double msPerFrame(int frames) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < frames; ++i)
            renderer.Render(&camera);
        finish();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    }
    // Milliseconds a frame by bucket.
    std::map<std::string, double> splitMsPerFrame(int frames) {
        totals.clear();
        renderer.setRecorder(this);
        for (int i = 0; i < frames; ++i) {
            renderer.Render(&camera);
            record("");
            current.clear();
        }
        renderer.setRecorder(nullptr);
        std::map<std::string, double> perFrame;
        for (const auto& [name, total] : totals)
            perFrame[name] = total / frames;
        return perFrame;
    }

    void record(const char* step) override {
        finish();
        const Clock::time_point now = Clock::now();
        if (!current.empty()) {
            const std::string name = bucket(current);
            if (!name.empty())
                totals[name] += std::chrono::duration<double, std::milli>(now - last).count();
        }
        current = step;
        last = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    static void finish() { D3DGlobals::getInstance()->context->finish(); }

    Renderer& renderer;
    BaseCamera& camera;
    Bucket bucket;
    std::map<std::string, double> totals;
    std::string current;
    Clock::time_point last;
};
