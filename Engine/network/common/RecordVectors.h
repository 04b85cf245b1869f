#pragma once

namespace Pallidor::Common {
// Plain value triples and quaternions of the records. They are written field
// by field inside their record (no class preamble of their own).
struct Vector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vector3d&) const = default;
};

// Component order x, y, z, w, as the game objects hold their rotation.
struct Quaternion4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    bool operator==(const Quaternion4f&) const = default;
};
}
