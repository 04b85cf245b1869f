#pragma once
#include <cstddef>
#include <cstdint>

// One look of cloud particles as the cloud shaders read it: 56 bytes.
struct CloudKindRecord {
    float rotationSpeed = 0.0f;
    float reserved0[3] = {0, 0, 0};
    float reserved1[3] = {1, 1, 1};
    int32_t textureIndex = 0;  // slice of the cloud texture array
    float scale[3] = {0, 0, 0};
    float reserved2[3] = {0, 0, 0};

    // Every field, floats as floats.
    bool operator==(const CloudKindRecord& o) const {
        for (int i = 0; i < 3; ++i)
            if (reserved0[i] != o.reserved0[i] || reserved1[i] != o.reserved1[i] || scale[i] != o.scale[i] ||
                reserved2[i] != o.reserved2[i])
                return false;
        return rotationSpeed == o.rotationSpeed && textureIndex == o.textureIndex;
    }
};
static_assert(sizeof(CloudKindRecord) == 56);
static_assert(offsetof(CloudKindRecord, textureIndex) == 28);
static_assert(offsetof(CloudKindRecord, scale) == 32);
