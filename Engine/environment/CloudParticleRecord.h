#pragma once
#include <cstddef>
#include <cstdint>

// One cloud particle as the cloud shaders read and write it: 52 bytes.
struct CloudParticleRecord {
    float position[3] = {0, 0, 0};  // relative to the camera
    float offset[3] = {0, 0, 0};    // from the centre of its mesh box
    float fade = 0.0f;              // grows to 1 once on the GPU
    float velocity[3] = {0, 0, 0};
    int32_t kind = 0;  // index into the kind table
    float extra[2] = {0, 0};

    // What the ring holds before any cloud arrives, and what pads a frame's
    // additions: both of the null kind, which draws nothing.
    static CloudParticleRecord initial() {
        CloudParticleRecord r;
        r.position[1] = -500.0f;
        r.extra[0] = r.extra[1] = 0.01f;
        return r;
    }
    static CloudParticleRecord filler() {
        CloudParticleRecord r;
        r.extra[0] = r.extra[1] = 0.05f;
        return r;
    }
};
static_assert(sizeof(CloudParticleRecord) == 52);
static_assert(offsetof(CloudParticleRecord, fade) == 24);
static_assert(offsetof(CloudParticleRecord, velocity) == 28);
static_assert(offsetof(CloudParticleRecord, kind) == 40);
static_assert(offsetof(CloudParticleRecord, extra) == 44);
