#pragma once
#include <mutex>
#include <random>

// The engine's shared generator as cell building draws from it: on build
// tasks and on the main thread at once, so every draw takes the lock.
class SharedRandom {
public:
    explicit SharedRandom(std::mt19937* engine) : engine(engine) {}
    // Uniform in [0, 1); 0 without an engine.
    float uniform01();

private:
    std::mt19937* engine;
    std::mutex lock;
};
