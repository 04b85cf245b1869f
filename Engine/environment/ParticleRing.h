#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// Arithmetic of the particle ring and its sort.
namespace ParticleRing {

// The first index after n new particles, always inside [0, count).
inline uint32_t advance(uint32_t first, uint32_t n, uint32_t count) {
    return count == 0 ? 0 : uint32_t((uint64_t(first) + n) % count);
}

// The (j, k) steps of a full bitonic sort of count elements (a power of
// two), in order: for each k = 2, 4, ..., count every j = k/2 down to 1.
// One pass over these sorts the whole ring.
inline std::vector<std::pair<uint32_t, uint32_t>> bitonicSteps(uint32_t count) {
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    for (uint64_t k = 2; k <= count; k *= 2)
        for (uint64_t j = k / 2; j > 0; j /= 2)
            steps.emplace_back(uint32_t(j), uint32_t(k));
    return steps;
}

}
