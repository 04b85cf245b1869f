#pragma once
#include <cstddef>
#include <cstdint>

// One particle as the particle shaders read it: 60 bytes, packed as the
// shaders declare it (scalar members, no float3: a GPU float3 would pad the
// stride to 64).
struct ParticleRecord {
    float position[3];  // emission point relative to the camera at emission
    float origin[3];    // the same with the attachment offset unturned
    float life;         // remaining seconds; 0 for a free record
    float velocity[3];
    uint32_t kindAndRotationX;   // library index | (32767 + 128 q.x) << 16
    uint32_t spinAndRotationY;   // 128 spin degrees | (32767 + 128 q.y) << 16
    uint32_t scaleAndRotationZ;  // 128 scale variation | (32767 + 128 q.z) << 16
    uint32_t flags;              // attractor slot; bits 31 respect rotation, 30 w < 0, 29 ribbon
    uint32_t link;               // own ring slot, or a ribbon's previous segment
};
static_assert(sizeof(ParticleRecord) == 60);
static_assert(offsetof(ParticleRecord, origin) == 12);
static_assert(offsetof(ParticleRecord, life) == 24);
static_assert(offsetof(ParticleRecord, velocity) == 28);
static_assert(offsetof(ParticleRecord, kindAndRotationX) == 40);
static_assert(offsetof(ParticleRecord, flags) == 52);
static_assert(offsetof(ParticleRecord, link) == 56);

namespace ParticleFlags {
constexpr uint32_t kRespectRotation = 1u << 31;
constexpr uint32_t kNegativeW = 1u << 30;
constexpr uint32_t kRibbon = 1u << 29;
}
