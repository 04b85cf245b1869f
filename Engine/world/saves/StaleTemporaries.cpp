#include "world/saves/StaleTemporaries.h"
#include "core/DebugOutput.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
bool allDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

bool processRuns(long pid) {
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
}

bool StaleTemporaries::isTemporaryName(const std::string& name, long& pid) {
    // The form FileSystem::writeFileAtomic gives its temporaries.
    size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0)
        return false;
    size_t digits = tmp + 4;
    size_t underscore = name.find('_', digits);
    if (underscore == std::string::npos || !allDigits(name, digits, underscore) ||
        !allDigits(name, underscore + 1, name.size()) || underscore - digits > 9)
        return false;
    pid = std::stol(name.substr(digits, underscore - digits));
    return true;
}

size_t StaleTemporaries::removeBelow(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return 0;
    std::vector<fs::path> stale;
    const long self = long(::getpid());
    auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Links are not followed: nothing outside the folder is touched.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        long pid = 0;
        if (isTemporaryName(it->path().filename().string(), pid) && pid != self && !processRuns(pid))
            stale.push_back(it->path());
    }
    size_t removed = 0;
    for (const fs::path& file : stale) {
        std::error_code removeError;
        if (fs::remove(file, removeError))
            ++removed;
    }
    if (removed > 0)
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelNetworkServer, ePriorityInfo,
            L"Removed %d temporary files that interrupted saves left in the save folder.\n", int(removed));
    return removed;
}
