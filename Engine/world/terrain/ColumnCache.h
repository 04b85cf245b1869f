#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Biome;

// The generated figures of one column of cells: every cell stacked at the
// same cell x and z has the same 34 by 34 surface heights and biomes.
struct ColumnSamples {
    static constexpr int kColumns = 34 * 34;
    double height[kColumns];
    const Biome* biome[kColumns];
    double weight[kColumns];     // the dominant biome's weight
    bool outside[kColumns];      // beyond a survival world's edge
};

// Column samples shared by the builds of the cells of one column, so the
// heights are worked out once per column instead of once per cell. Any
// thread; the newest `capacity` columns are kept.
class ColumnCache {
public:
    explicit ColumnCache(std::size_t capacity = 48) : capacity(capacity) {}

    std::shared_ptr<const ColumnSamples> find(std::int32_t cellX, std::int32_t cellZ);
    // Keeps `samples` unless another build filed the column first; returns the filed one.
    std::shared_ptr<const ColumnSamples> file(std::int32_t cellX, std::int32_t cellZ,
                                              std::shared_ptr<const ColumnSamples> samples);
    std::size_t heapBytes();

private:
    struct Entry {
        std::int32_t x, z;
        std::shared_ptr<const ColumnSamples> samples;
    };
    std::mutex mutex;
    std::vector<Entry> entries;  // oldest first
    std::size_t capacity;
};
