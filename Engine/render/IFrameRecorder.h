#pragma once

// Told each step of the renderer's frame as it runs (tests, profiling).
class IFrameRecorder {
public:
    virtual ~IFrameRecorder() = default;
    virtual void record(const char* step) = 0;
};
