#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

struct ParticleDefinition;

// One particle entry of an emitter definition: which kind, where, how often
// and how fast. Shared between a template and its copies.
struct EmitterEntry {
    enum Shape { Point = 0, Radial = 1, Spherical = 2, Hemispherical = 3, Box = 4, Ribbon = 5 };
    enum From { Volume = 0, Shell = 1 };
    enum Direction { Random = 0, Outward = 1, Inward = 2 };
    enum Spawning { Default = 0, Orbit = 1 };

    float rate = 0.0f;
    float oscillation = 0.0f;         // cycle length in seconds; 0 or less: no cycle
    float start = 0.0f, stop = 0.0f;  // window: fractions, seconds once finished
    glm::vec3 velocity{0.0f};
    glm::vec3 velocityVariance{0.0f};
    bool constantRate = false;
    int shape = Point;
    float radius = 0.0f;
    glm::vec3 upVector{0.0f};
    glm::quat orientation{0.0f, 0.0f, 0.0f, 1.0f};  // w, x, y, z
    glm::vec3 boxHalfExtents{0.0f};
    const ParticleDefinition* particle = nullptr;
    std::wstring particleName;
    float rotation = 0.0f, rotationVariance = 0.0f;  // radians
    int emitFrom = Volume;
    int emissionDirection = Random;
    int radialSpawning = Default;
    float orbitSpeed = 0.0f;  // degrees per second
    bool respectRotation = false;
};

// The per-copy running state of one entry.
struct EmitterEntryState {
    float cycleTime = 0.0f;
    float previousCycleTime = 0.0f;
    float carriedTime = -1.0f;   // the part of the next cycle already run, or -1
    float carriedStart = -1.0f;  // 0, or -1 when nothing is carried
    float accumulator = 0.0f;    // particles owed below one
    float orbitAngle = 0.0f;     // degrees, unbounded
    int64_t ribbonLink = -1;     // ring slot of the last ribbon particle
};
