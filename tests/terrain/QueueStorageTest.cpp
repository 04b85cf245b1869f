#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include <boost/lockfree/queue.hpp>

#include "world/terrain/NodeArena.h"
#include "world/terrain/NodeArenaAllocator.h"

namespace {

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace

// Every piece is aligned as asked, inside no other piece, and writable,
// whether it fits the current block, opens a new one or is larger than a
// block; an alignment that is no power of two or beyond a cache line fails.
TEST(NodeArena, PiecesAreAlignedDisjointAndWritable) {
    struct Request {
        std::size_t size, align;
    };
    const Request requests[] = {{1, 1},
                                {64, 64},
                                {3, 2},
                                {64, 64},
                                {16, 16},
                                {8, 8},
                                {100, 32},
                                {NodeArena::kBlockBytes - 10, 64},
                                {5, 4},
                                {64, 64},
                                {NodeArena::kBlockBytes * 3, 64},
                                {64, 64}};
    NodeArena arena;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> taken;  // [begin, end)
    for (const Request& r : requests) {
        SCOPED_TRACE(testing::Message() << r.size << " bytes aligned to " << r.align);
        char* p = static_cast<char*>(arena.take(r.size, r.align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(address(p) % r.align, 0u);
        std::fill(p, p + r.size, char(0x5a));
        for (const auto& [begin, end] : taken)
            EXPECT_TRUE(address(p) + r.size <= begin || address(p) >= end);
        taken.emplace_back(address(p), address(p) + r.size);
    }
    for (std::size_t bad : {std::size_t(0), std::size_t(3), std::size_t(128)})
        EXPECT_THROW(arena.take(8, bad), std::bad_alloc) << bad;
}

// A queue over the arena keeps its order past the room it was made with,
// and loses or repeats nothing while several threads push (taking new nodes
// from the arena at once) and others pop.
TEST(NodeArena, QueueOverTheArenaGrowsAndKeepsEveryEntryUnderThreads) {
    using Queue = boost::lockfree::queue<std::uint64_t, boost::lockfree::allocator<NodeArenaAllocator<void>>>;
    Queue queue(4);
    for (std::uint64_t i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.push(i));
    for (std::uint64_t i = 0; i < 100; ++i) {
        std::uint64_t v = 0;
        ASSERT_TRUE(queue.pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_TRUE(queue.empty());

    constexpr int kPushers = 4, kPoppers = 2;
    constexpr std::uint64_t kEach = 20000;
    std::atomic<std::uint64_t> popped{0};
    std::vector<std::vector<std::uint64_t>> seen(kPoppers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kPushers; ++t)
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < kEach; ++i)
                while (!queue.push(std::uint64_t(t) * kEach + i))
                    std::this_thread::yield();
        });
    for (int t = 0; t < kPoppers; ++t)
        threads.emplace_back([&, t] {
            std::uint64_t v = 0;
            while (popped.load() < kPushers * kEach)
                if (queue.pop(v)) {
                    seen[t].push_back(v);
                    popped.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::uint64_t> all;
    for (const auto& list : seen)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), kPushers * kEach);
    EXPECT_EQ(*all.rbegin(), kPushers * kEach - 1);
}
