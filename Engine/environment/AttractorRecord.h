#pragma once
#include <cstddef>
#include <cstdint>

// One attractor slot as the shaders read it: 104 bytes. The matrix is 16
// floats at offset 36, which no GPU mat4 could sit at: shaders read floats.
struct AttractorRecord {
    float position[3] = {0, 0, 0};  // relative to the camera when set
    float accelerationStrength[3] = {0, 0, 0};
    float velocityStrength[3] = {0, 0, 0};
    float inverseWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t movementType = 1;  // 1 acceleration, 2 velocity

    // Free exactly when every strength is zero.
    bool isFree() const {
        for (int i = 0; i < 3; ++i)
            if (accelerationStrength[i] != 0.0f || velocityStrength[i] != 0.0f)
                return false;
        return true;
    }
};
static_assert(sizeof(AttractorRecord) == 104);
static_assert(offsetof(AttractorRecord, accelerationStrength) == 12);
static_assert(offsetof(AttractorRecord, velocityStrength) == 24);
static_assert(offsetof(AttractorRecord, inverseWorld) == 36);
static_assert(offsetof(AttractorRecord, movementType) == 100);
