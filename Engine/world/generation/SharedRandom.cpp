/*
 * Serialises draws from the borrowed engine; without one, returns before taking the lock.
 */
#include "world/generation/SharedRandom.h"

#include <boost/random/uniform_01.hpp>

float SharedRandom::uniform01() {
    if (!engine)
        return 0.0f;
    std::lock_guard<std::mutex> guard(lock);
    return boost::random::uniform_01<float>()(*engine);
}
