#pragma once
#include <mutex>
#include <string>
#include <vector>

// What the player must be told on screen because it sent them back or lost
// something: a world that could not start and why, a kick or ban with its
// reason, a lost connection, a file kept aside as unreadable. Any thread may
// post; the current state's notice widget takes the lines and keeps them on
// screen until the player dismisses them. Each line is also logged by whoever
// posts it: this queue only carries what is shown.
class PlayerNotices {
public:
    void post(std::wstring text);
    // The lines posted since the last take, oldest first.
    std::vector<std::wstring> take();
    bool empty() const;

private:
    mutable std::mutex mutex;
    std::vector<std::wstring> pending;
};
