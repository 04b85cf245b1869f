#pragma once
#include <cstddef>
#include <cstdint>

// One particle kind as the shaders read it by library index: 132 bytes.
struct ParticleLibraryRecord {
    float maxAge = 0.0f;
    float rotationSpeed = 0.0f;  // radians per second
    float elasticity = 0.0f;
    float addColor[3] = {0, 0, 0};
    float multiplyColor[3] = {1, 1, 1};
    uint32_t reserved[2] = {0, 0};
    float scaling[3] = {1, 1, 1};
    float scalingSpeed[3] = {0, 0, 0};
    float acceleration[3] = {0, 0, 0};
    float ageToStartFading = 1.0f;
    float ageToStartShrinking = 1.0f;
    float fadeInAge = 0.0f;
    float growInAge = 0.0f;
    float speedCap = 100.0f;
    int32_t blend = 0;                    // 1 default (premultiplied), 0 additive
    int32_t orientation = 0;              // 0 facing the camera, 1 locked
    float textureRect[4] = {0, 0, 0, 0};  // u min, v min, u max, v max
    int32_t atlasSlice = 0;
    int32_t switchIndex = 0;
};
static_assert(sizeof(ParticleLibraryRecord) == 132);
static_assert(offsetof(ParticleLibraryRecord, addColor) == 12);
static_assert(offsetof(ParticleLibraryRecord, reserved) == 36);
static_assert(offsetof(ParticleLibraryRecord, scaling) == 44);
static_assert(offsetof(ParticleLibraryRecord, ageToStartFading) == 80);
static_assert(offsetof(ParticleLibraryRecord, blend) == 100);
static_assert(offsetof(ParticleLibraryRecord, textureRect) == 108);
static_assert(offsetof(ParticleLibraryRecord, atlasSlice) == 124);
static_assert(offsetof(ParticleLibraryRecord, switchIndex) == 128);
