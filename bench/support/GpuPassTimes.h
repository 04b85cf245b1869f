#pragma once
// The device's own time of each step of a frame: a timestamp query goes in
// at every step the renderer names, and a frame's timestamps are read back
// only when they are `lag` frames old, so the frame is never drained to be
// measured (no finish between passes: they overlap as they would unmeasured).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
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
        record(firstStep);
    }
    void endFrame() {
        record("");
        current = (current + 1) % frames.size();
        // The slot now current is the oldest: read it before it is reused.
        read(frames[current]);
    }
    void record(const char* step) override {
        Frame& f = frames[current];
        if (!f.pending)
            return;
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

    Bucket bucket;
    std::vector<Frame> frames;
    size_t current = 0;
    std::map<std::string, double> totals;
    int framesRead = 0;
};
