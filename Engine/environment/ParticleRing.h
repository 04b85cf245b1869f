#pragma once
#include <algorithm>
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

// The same network as bitonicSteps, as dispatches of a sort that keeps
// blocks of `block` entries (a power of two) in a group's shared memory.
// An entry (0, k) runs, inside every block, the steps of section length k
// whose pairs lie in the block: for k up to a block, every step of every
// length up to k; for a longer k, its steps j < block. An entry (j, k)
// with j > 0 is the single step across the whole list. A list no longer
// than a block sorts in one dispatch.
inline std::vector<std::pair<uint32_t, uint32_t>> blockedBitonicDispatches(uint32_t count, uint32_t block) {
    std::vector<std::pair<uint32_t, uint32_t>> dispatches;
    if (count < 2)
        return dispatches;
    block = std::clamp(block, 2u, count);
    dispatches.emplace_back(0u, block);
    for (uint64_t k = uint64_t(block) * 2; k <= count; k *= 2) {
        for (uint64_t j = k / 2; j >= block; j /= 2)
            dispatches.emplace_back(uint32_t(j), uint32_t(k));
        dispatches.emplace_back(0u, uint32_t(k));
    }
    return dispatches;
}

}
