#pragma once
#include <cstddef>
#include <filesystem>

// An atomic save writes "<file>.tmp<pid>_<number>" beside its file and
// renames it over the file; a process killed in between leaves the temporary
// behind, and every such kill adds one more. At start the server removes
// those of processes that no longer run.
class StaleTemporaries {
public:
    // Removes the stale temporaries anywhere below the folder; the number
    // removed. Temporaries of this process or of a live one are left alone.
    static size_t removeBelow(const std::filesystem::path& folder);
    // Whether the file name is one of an atomic save's temporaries, and of
    // which process.
    static bool isTemporaryName(const std::string& fileName, long& pid);
};
