#include "network/client/NetworkEventQueue.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Pallidor::Client;

// Events leave in the order they came, each once, also while another thread
// keeps pushing; what is left at the end is freed with the queue (ASan).
TEST(NetworkEventQueue, DrainsInPushOrderWhileTheNetworkThreadPushes) {
    NetworkEventQueue queue;
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            if (i % 2)
                queue.push(PlayerDisconnectedEvent{i});
            else
                queue.push(ChatLineEvent{std::to_wstring(i)});
        }
    });
    std::vector<int> seen;
    while (seen.size() < size_t(kCount)) {
        queue.drain([&](NetworkEvent& e) {
            if (auto* d = std::get_if<PlayerDisconnectedEvent>(&e))
                seen.push_back(d->playerId);
            else
                seen.push_back(std::stoi(std::get<ChatLineEvent>(e).line));
        });
        std::this_thread::yield();
    }
    producer.join();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(queue.size(), 0u);

    queue.push(ConnectionLostEvent{});
    queue.push(VoxelChunkEvent{});
    EXPECT_EQ(queue.size(), 2u);
    NetworkEvent first;
    ASSERT_TRUE(queue.pop(first));
    EXPECT_TRUE(std::holds_alternative<ConnectionLostEvent>(first));
    EXPECT_EQ(queue.size(), 1u);
}
