#pragma once
// The device's own time of each step of a frame: a timestamp query goes in
// at every step the renderer names, and a frame's timestamps are read back
// only when they are `lag` frames old, so the frame is never drained to be
// measured (no finish between passes: they overlap as they would unmeasured).
// The calling (main) thread's own CPU time and wall time between steps are
// summed by the same buckets: a software device shades vertices and bins
// triangles on that thread, and waits there for what it must finish.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/IFrameRecorder.h"

class GpuPassTimes : public IFrameRecorder {
public:
    // The name a step's time is summed under; an empty name leaves it out.
    using Bucket = std::function<std::string(const std::string& step)>;

    explicit GpuPassTimes(Bucket bucket, int lag = 3) : bucket(std::move(bucket)), frames(size_t(lag) + 1) {}
    ~GpuPassTimes() override {
        writeStepTrace();
        for (Frame& f : frames)
            if (!f.queries.empty())
                glDeleteQueries(GLsizei(f.queries.size()), f.queries.data());
    }
    GpuPassTimes(const GpuPassTimes&) = delete;
    GpuPassTimes& operator=(const GpuPassTimes&) = delete;

    // A frame opens with its first step and closes after its present; the
    // frame `lag` closes back is read then.
    void beginFrame(const char* firstStep) {
        Frame& f = frames[current];
        f.steps.clear();
        f.pending = true;
        hostStep.clear();
        hostOpen = false;
        record(firstStep);
    }
    void endFrame() {
        record("");
        hostOpen = false;
        ++hostFrames;
        current = (current + 1) % frames.size();
        // The slot now current is the oldest: read it before it is reused.
        read(frames[current]);
    }
    void record(const char* step) override {
        Frame& f = frames[current];
        if (!f.pending)
            return;
        recordHost(step);
        if (f.steps.size() == f.queries.size()) {
            GLuint q = 0;
            glGenQueries(1, &q);
            f.queries.push_back(q);
        }
        glQueryCounter(f.queries[f.steps.size()], GL_TIMESTAMP);
        f.steps.emplace_back(step);
    }
    // Frames read so far and the milliseconds a frame by bucket over them.
    void reset() {
        totals.clear();
        framesRead = 0;
        hostTotals.clear();
        hostFrames = 0;
    }
    // The main thread's CPU and wall milliseconds a frame by bucket.
    struct HostMs {
        double cpu = 0.0, wall = 0.0, work = 0.0;
    };
    // With `serialised`, the device is drained at every step, so each step's
    // CPU over all the process's threads is the work that step costs (the
    // frame itself is slower then: its passes no longer overlap).
    void setSerialised(bool on) { serialised = on; }
    std::map<std::string, HostMs> hostMsPerFrame() const {
        std::map<std::string, HostMs> perFrame;
        for (const auto& [name, total] : hostTotals)
            perFrame[name] = {hostFrames ? total.cpu / hostFrames : 0.0, hostFrames ? total.wall / hostFrames : 0.0,
                              hostFrames ? total.work / hostFrames : 0.0};
        return perFrame;
    }
    int getFramesRead() const { return framesRead; }
    std::map<std::string, double> msPerFrame() const {
        std::map<std::string, double> perFrame;
        for (const auto& [name, total] : totals)
            perFrame[name] = framesRead ? total / framesRead : 0.0;
        return perFrame;
    }

private:
    struct Frame {
        std::vector<GLuint> queries;
        std::vector<std::string> steps;
        bool pending = false;
    };

    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
    }
    static double processCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
    }
    void recordHost(const char* step) {
        if (serialised)
            glFinish();
        const double work = serialised ? processCpuMs() : 0.0;
        const double cpu = threadCpuMs();
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const double wall = std::chrono::duration<double, std::milli>(now).count();
        if (traceSteps)
            stepTrace.emplace_back(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), step);
        if (hostOpen) {
            const std::string name = bucket(hostStep);
            if (!name.empty()) {
                hostTotals[name].cpu += cpu - hostCpu;
                hostTotals[name].wall += wall - hostWall;
                hostTotals[name].work += work - hostWork;
            }
        }
        hostWork = work;
        hostStep = step;
        hostCpu = cpu;
        hostWall = wall;
        hostOpen = true;
    }

    void read(Frame& f) {
        if (!f.pending || f.steps.size() < 2)
            return;
        f.pending = false;
        GLuint64 previous = 0;
        for (size_t i = 0; i < f.steps.size(); ++i) {
            GLuint64 t = 0;
            glGetQueryObjectui64v(f.queries[i], GL_QUERY_RESULT, &t);
            if (i > 0) {
                const std::string name = bucket(f.steps[i - 1]);
                // Timestamps of one thread's steps may land out of order on a
                // device that runs passes side by side; a negative gap is 0.
                if (!name.empty())
                    totals[name] += t > previous ? double(t - previous) * 1e-6 : 0.0;
            }
            previous = t > previous ? t : previous;
        }
        ++framesRead;
    }

    // With VORRICK_STEP_TRACE naming a file, each step's start on the
    // monotonic clock, to lay beside a trace of the device's own threads.
    void writeStepTrace() {
        if (!traceSteps)
            return;
        if (FILE* out = std::fopen(traceSteps, "w")) {
            for (const auto& [at, step] : stepTrace)
                std::fprintf(out, "%lld step %s\n", static_cast<long long>(at), step.empty() ? "(frame end)" : step.c_str());
            std::fclose(out);
        }
    }
    const char* traceSteps = std::getenv("VORRICK_STEP_TRACE");
    std::vector<std::pair<long long, std::string>> stepTrace;

    Bucket bucket;
    std::vector<Frame> frames;
    size_t current = 0;
    std::map<std::string, double> totals;
    int framesRead = 0;
    std::string hostStep;
    double hostCpu = 0.0, hostWall = 0.0, hostWork = 0.0;
    bool serialised = false;
    bool hostOpen = false;
    std::map<std::string, HostMs> hostTotals;
    int hostFrames = 0;
};
