/*
 * Keeps a started flag and the stored hook: init() succeeds every time, shutdown() clears both,
 * and running() reports the flag.
 */
#include "Platform/Window/StorePlatform.h"

namespace StorePlatform {
namespace {
bool started = false;
WarningHook warningHook;
}
bool init() {
    started = true;
    return true;
}
void setWarningHook(WarningHook hook) {
    warningHook = std::move(hook);
}
void setNotificationPositionTopRight() {}
void shutdown() {
    started = false;
    warningHook = nullptr;
}
bool running() {
    return started;
}
}
