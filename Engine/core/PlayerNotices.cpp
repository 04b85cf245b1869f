/*
 * Every access takes the one mutex. A post trims its own string before locking, then appends it
 * unless the same text is pending; once taken, that text can be posted again.
 */
#include "core/PlayerNotices.h"
#include <algorithm>
#include <cwctype>

void PlayerNotices::post(std::wstring text) {
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    if (text.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // A failure met again (each retry, each state change) is said once.
    if (std::find(pending.begin(), pending.end(), text) != pending.end())
        return;
    pending.push_back(std::move(text));
    ++changes;
}

std::vector<std::wstring> PlayerNotices::take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::wstring> taken;
    // Swapping with an empty vector moves the lines out uncopied and empties the queue under the
    // same lock.
    taken.swap(pending);
    if (!taken.empty())
        ++changes;
    return taken;
}

bool PlayerNotices::empty() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.empty();
}

std::vector<std::wstring> PlayerNotices::held() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pending;
}

uint64_t PlayerNotices::revision() const {
    std::lock_guard<std::mutex> lock(mutex);
    return changes;
}
