#pragma once
#include <cstdint>

// The Windows C runtime's rand/srand sequence (state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF). Terrain noise tables depend on it, so never
// use glibc's rand where this sequence matters.
class CrtRandom {
public:
    static constexpr int kRandMax = 0x7FFF;
    explicit CrtRandom(uint32_t seed = 1) : state(seed) {}
    void seed(uint32_t s) { state = s; }
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }

private:
    uint32_t state;
};

// Per-thread generator, as the Windows runtime keeps it per thread.
void crtSrand(uint32_t seed);
int crtRand();
