#pragma once
#include <chrono>
#include <thread>

// Spins (yielding) until the condition holds or the deadline passes; for
// flags the client sets on its network thread.
template <class Pred>
bool eventually(Pred pred, double seconds = 5.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
