/*
 * Loads an asset from a path and decides when to load it again. load stores the path and the
 * file's write time before the derived loadFromFile runs. reloadIfChanged compares that time with
 * the disk, and reload unloads first, then loads from the stored path.
 */
#include "core/Content.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
int64_t writeTimeSeconds(const std::string& path) {
    auto t = fs::last_write_time(path);
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
}  // namespace

Content::~Content() = default;

bool Content::shouldReload(bool& compareTime) {
    compareTime = false;
    return false;
}

int64_t Content::getFileWriteTime() {
    return writeTimeSeconds(path);
}

int Content::load(const std::string& newPath) {
    path = newPath;
    fileTime = 0;
    std::error_code ec;
    // A path that is no regular file keeps time 0 and is still passed to loadFromFile.
    if (fs::is_regular_file(path, ec))
        fileTime = writeTimeSeconds(path);
    return loadFromFile(path, loaded, fileTime);
}

int Content::reloadIfChanged() {
    bool compareTime = false;
    bool force = shouldReload(compareTime);
    if (!force && !compareTime)
        return 0;
    if (!force) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || getFileWriteTime() <= fileTime)
            return 0;
    }
    return reload();
}

int Content::reload() {
    unload();
    loaded = false;
    return load(path);
}
