/*
 * Caches the globals pointer at construction; the static getter asks afresh.
 */
#include "core/System.h"
#include "core/EngineGlobals.h"

System::System() : globals(EngineGlobals::getInstance()) {}

System::~System() = default;

EngineGlobals* System::getGlobals() {
    return EngineGlobals::getInstance();
}
