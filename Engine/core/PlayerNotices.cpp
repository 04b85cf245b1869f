#include "core/PlayerNotices.h"

void PlayerNotices::post(std::wstring text) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(std::move(text));
}

std::vector<std::wstring> PlayerNotices::take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::wstring> taken;
    taken.swap(pending);
    return taken;
}

bool PlayerNotices::empty() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.empty();
}
