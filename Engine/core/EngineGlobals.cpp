/*
 * Creates the shared record on first request and, without locking, deletes it on demand.
 */
#include "core/EngineGlobals.h"

namespace {
EngineGlobals* instance = nullptr;
}

EngineGlobals* EngineGlobals::getInstance() {
    if (!instance)
        instance = new EngineGlobals();
    return instance;
}

void EngineGlobals::destroyInstance() {
    delete instance;
    instance = nullptr;
}
