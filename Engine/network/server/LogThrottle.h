#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace Pallidor::Server {

// Holds back lines a peer can make the server repeat at will (one per junk
// datagram, one per refused connection): of each kind the first few of an
// interval are printed, the rest only counted, and the count goes out as one
// summary line when the interval is over.
class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogThrottle(Clock::duration interval = std::chrono::seconds(10), int linesPerInterval = 5);

    // Whether a line of that kind may be printed now; counted when not.
    bool admit(const std::string& kind);
    // The summary lines of the intervals that are over (all when `all`).
    void flush(bool all = false);

private:
    struct Kind {
        Clock::time_point start;
        int printed = 0;
        int held = 0;
    };
    void summarize(const std::string& kind, Kind& entry, Clock::time_point now);

    Clock::duration interval;
    int linesPerInterval;
    std::mutex mutex;
    std::map<std::string, Kind> kinds;
};

}
