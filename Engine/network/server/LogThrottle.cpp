/*
 * Each kind of log line gets its own window: admit lets the first few through and counts the rest,
 * and summarize reports the count and opens the next window. Windows close lazily, at the next
 * admit or flush, so a kind that goes quiet is reported by flush.
 */
#include "network/server/LogThrottle.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"

namespace Pallidor::Server {

LogThrottle::LogThrottle(Clock::duration interval, int linesPerInterval)
    : interval(interval), linesPerInterval(linesPerInterval) {}

// Must be called with mutex held, as it changes an entry of kinds.
void LogThrottle::summarize(const std::string& kind, Kind& entry, Clock::time_point now) {
    if (entry.held > 0) {
        double seconds = std::chrono::duration<double>(now - entry.start).count();
        // Wide, as the lines it stands for: it reaches the server's log file too.
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelNetworkServer, ePriorityWarning,
                                                         L"%d more lines of the kind \"%s\" in %.0f s.\n", entry.held,
                                                         toWide(kind).c_str(), seconds);
    }
    entry.start = now;
    entry.printed = 0;
    entry.held = 0;
}

bool LogThrottle::admit(const std::string& kind) {
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(mutex);
    auto [it, added] = kinds.try_emplace(kind);
    Kind& entry = it->second;
    if (added)
        entry.start = now;
    else if (now - entry.start >= interval)
        summarize(kind, entry, now);
    // With the default of 5, a burst of 12 lines prints 5 and holds 7.
    if (entry.printed < linesPerInterval) {
        ++entry.printed;
        return true;
    }
    ++entry.held;
    return false;
}

void LogThrottle::flush(bool all) {
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& [kind, entry] : kinds)
        if (entry.held > 0 && (all || now - entry.start >= interval))
            summarize(kind, entry, now);
}

}
