#include "world/saves/SaveFileGuard.h"

#include <string>
#include <system_error>

std::filesystem::path SaveFileGuard::keepAside(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    for (int i = 0; i < kMaxBackups; ++i) {
        fs::path backup = file;
        backup += i == 0 ? std::string(".bad") : ".bad" + std::to_string(i);
        std::error_code error;
        if (fs::exists(backup, error) || error)
            continue;
        // Copy, not rename: the original stays where the host expects it.
        if (fs::copy_file(file, backup, fs::copy_options::none, error) && !error)
            return backup;
        break;
    }
    std::lock_guard guard(lock);
    protectedFiles.insert(file);
    return {};
}

bool SaveFileGuard::mayOverwrite(const std::filesystem::path& file) {
    std::lock_guard guard(lock);
    return protectedFiles.count(file) == 0;
}
