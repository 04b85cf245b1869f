#pragma once
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

// Keeps a save file that failed to load from being replaced by the next
// save: the file is copied beside itself first ("<name>.bad", "<name>.bad1",
// ...); when even that copy fails, saves to the file are refused.
class SaveFileGuard {
public:
    // The backup's path, or empty when none could be made (the file is then
    // protected).
    std::filesystem::path keepAside(const std::filesystem::path& file);
    bool mayOverwrite(const std::filesystem::path& file);
    // Says in the log and on the player's screen that the file (a "world" or
    // "player" file) could not be read, where it was kept (the backup, empty
    // when none) and what happens instead.
    static void tellKeptAside(const wchar_t* kind, const std::filesystem::path& file,
                              const std::filesystem::path& backup, const wchar_t* instead);

    static constexpr int kMaxBackups = 100;

private:
    std::mutex lock;
    std::set<std::filesystem::path> protectedFiles;
};
