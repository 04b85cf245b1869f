#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

// Storage for the nodes of one lock-free queue. A queue made with room for
// thousands of entries otherwise takes one aligned allocation per node, each
// with its alignment slack: twice the pages, every one a fresh page fault,
// and the terrain's four queues took tens of milliseconds to make in a fresh
// process. Here the nodes are cut from a few large blocks, packed. Nodes are
// never given back one by one (the queue keeps them in its free list); all
// go with the arena.
class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    // `size` bytes aligned to `align` (a power of two up to kMaxAlign). Any
    // thread. Throws std::bad_alloc when the system has no memory left.
    void* take(std::size_t size, std::size_t align);

    static constexpr std::size_t kMaxAlign = 64;
    static constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

private:
    std::mutex mutex;
    std::vector<void*> blocks;
    char* next = nullptr;
    char* end = nullptr;
};
