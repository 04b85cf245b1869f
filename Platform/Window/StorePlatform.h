#pragma once
#include <functional>
#include <string>

// The store platform's client interface is not available here: the same
// start and stop points, doing nothing, so the entry keeps its order.
namespace StorePlatform {
using WarningHook = std::function<void(int severity, const std::string& text)>;
bool init();
void setWarningHook(WarningHook hook);
void setNotificationPositionTopRight();
void shutdown();
bool running();
}
