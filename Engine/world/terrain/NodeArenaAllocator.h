#pragma once
#include <cstddef>
#include <memory>

#include "world/terrain/NodeArena.h"

// An allocator over a NodeArena for the terrain's lock-free queues: each
// queue makes its own (default-constructed) and its copies share the arena.
// deallocate does nothing; the storage goes when the last copy does.
template <class T>
class NodeArenaAllocator {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = NodeArenaAllocator<U>;
    };

    NodeArenaAllocator() : arena(std::make_shared<NodeArena>()) {}
    template <class U>
    NodeArenaAllocator(const NodeArenaAllocator<U>& other) noexcept : arena(other.arena) {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= NodeArena::kMaxAlign, "the arena aligns to at most a cache line");
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(arena->take(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, std::size_t) noexcept {}

    template <class U>
    bool operator==(const NodeArenaAllocator<U>& other) const noexcept {
        return arena == other.arena;
    }
    template <class U>
    bool operator!=(const NodeArenaAllocator<U>& other) const noexcept {
        return arena != other.arena;
    }

    std::shared_ptr<NodeArena> arena;
};
