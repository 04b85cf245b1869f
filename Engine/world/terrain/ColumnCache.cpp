/*
 * Shares column samples between threads under one mutex, dropping the entry filed first when full.
 */
#include "world/terrain/ColumnCache.h"

std::shared_ptr<const ColumnSamples> ColumnCache::find(std::int32_t cellX, std::int32_t cellZ) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->x == cellX && it->z == cellZ)
            return it->samples;
    return nullptr;
}

std::shared_ptr<const ColumnSamples> ColumnCache::file(std::int32_t cellX, std::int32_t cellZ,
                                                       std::shared_ptr<const ColumnSamples> samples) {
    std::lock_guard<std::mutex> lock(mutex);
    // If the column is already filed, the earlier samples win, so callers should go on with the
    // returned pointer.
    for (const Entry& e : entries)
        if (e.x == cellX && e.z == cellZ)
            return e.samples;
    if (capacity == 0)
        return samples;
    // New entries go to the back, so the front is the oldest; its samples live on while someone
    // holds them.
    if (entries.size() >= capacity)
        entries.erase(entries.begin());
    entries.push_back(Entry{cellX, cellZ, samples});
    return samples;
}

std::size_t ColumnCache::heapBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size() * sizeof(ColumnSamples) + entries.capacity() * sizeof(Entry);
}
