/*
 * Gives each thread its own generator, which starts from seed 1.
 */
#include "core/CrtRandom.h"

namespace {
thread_local CrtRandom threadGenerator(1);
}

void crtSrand(uint32_t seed) {
    threadGenerator.seed(seed);
}

int crtRand() {
    return threadGenerator.next();
}
