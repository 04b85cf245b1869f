#pragma once
#include "network/client/NetworkEvent.h"
#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <cstddef>
#include <functional>

namespace Pallidor::Client {

// The network thread's events on their way to the main thread: an unbounded
// lock-free queue of owned events. Pushing never waits for the consumer (a
// node comes from a free list that grows on demand); events leave in the
// order they were pushed. Any thread may push; the main thread drains.
class NetworkEventQueue {
public:
    NetworkEventQueue();
    ~NetworkEventQueue();
    NetworkEventQueue(const NetworkEventQueue&) = delete;
    NetworkEventQueue& operator=(const NetworkEventQueue&) = delete;

    void push(NetworkEvent event);
    // The oldest event, if any.
    bool pop(NetworkEvent& out);
    // Hands every queued event to fn in order (also those pushed meanwhile);
    // returns how many there were.
    size_t drain(const std::function<void(NetworkEvent&)>& fn);
    // Events pushed and not yet popped.
    size_t size() const { return count.load(); }
    void clear();

private:
    boost::lockfree::queue<NetworkEvent*> events{64};
    std::atomic<size_t> count{0};
};

}
