#include "network/client/NetworkEventQueue.h"
#include <memory>

namespace Pallidor::Client {

NetworkEventQueue::NetworkEventQueue() = default;

NetworkEventQueue::~NetworkEventQueue() {
    clear();
}

void NetworkEventQueue::push(NetworkEvent event) {
    auto owned = std::make_unique<NetworkEvent>(std::move(event));
    // Counted first, so size() never falls below zero for a consumer that
    // pops the event before the count would otherwise rise.
    count.fetch_add(1);
    if (events.push(owned.get()))
        owned.release();
    else
        count.fetch_sub(1);  // the node allocation failed: the event is lost, not leaked
}

bool NetworkEventQueue::pop(NetworkEvent& out) {
    NetworkEvent* raw = nullptr;
    if (!events.pop(raw))
        return false;
    std::unique_ptr<NetworkEvent> owned(raw);
    count.fetch_sub(1);
    out = std::move(*owned);
    return true;
}

size_t NetworkEventQueue::drain(const std::function<void(NetworkEvent&)>& fn) {
    size_t handled = 0;
    NetworkEvent event;
    while (pop(event)) {
        ++handled;
        fn(event);
    }
    return handled;
}

void NetworkEventQueue::clear() {
    NetworkEvent* raw = nullptr;
    while (events.pop(raw)) {
        delete raw;
        count.fetch_sub(1);
    }
}

}
