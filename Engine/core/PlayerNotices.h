#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the player must be told on screen because it sent them back or lost
// something: a world that could not start and why, a kick or ban with its
// reason, a lost connection, a file kept aside as unreadable. Any thread may
// post; the lines stay held, whichever state is current, until the player
// dismisses them (take). Each line is also logged by whoever posts it: this
// queue only carries what is shown.
class PlayerNotices {
public:
    // Trailing blanks and line ends are dropped; an empty line, or one
    // already held, is not added again.
    void post(std::wstring text);
    // The lines posted since the last take, oldest first; they are no longer held.
    std::vector<std::wstring> take();
    bool empty() const;
    // A copy of the held lines, oldest first.
    std::vector<std::wstring> held() const;
    // Changes whenever the held lines change.
    uint64_t revision() const;

private:
    mutable std::mutex mutex;
    std::vector<std::wstring> pending;
    uint64_t changes = 0;
};
