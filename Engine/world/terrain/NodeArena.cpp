/*
 * Hands out memory by moving a pointer through the newest block, under a lock, and asks the system
 * for another block when a piece does not fit. Only whole blocks are freed, in the destructor.
 */
#include "world/terrain/NodeArena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

NodeArena::~NodeArena() {
    for (void* block : blocks)
        std::free(block);
}

void* NodeArena::take(std::size_t size, std::size_t align) {
    if (align == 0 || align > kMaxAlign || (align & (align - 1)) != 0)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(mutex);
    auto fits = [&] {
        if (!next)
            return false;
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(next) + align - 1) & ~(align - 1);
        // Comparing size with the room left, rather than adding it to the address, cannot overflow
        // for a huge request.
        return at <= reinterpret_cast<std::uintptr_t>(end) && size <= reinterpret_cast<std::uintptr_t>(end) - at;
    };
    if (!fits()) {
        // A request larger than a block gets a block of its own size.
        const std::size_t bytes = size > kBlockBytes ? (size + kMaxAlign - 1) & ~(kMaxAlign - 1) : kBlockBytes;
        void* block = std::aligned_alloc(kMaxAlign, bytes);
        if (!block)
            throw std::bad_alloc();
        try {
            blocks.push_back(block);
        } catch (...) {
            std::free(block);
            throw;
        }
        // Whatever was left in the previous block is not used again.
        next = static_cast<char*>(block);
        end = next + bytes;
    }
    char* at = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(next) + align - 1) & ~(align - 1));
    next = at + size;
    return at;
}
