#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace fieldwright {

// The game's data folder that the editor runs from, and the content tree
// around it (its parent, which holds Config/, Sound/, FX/ beside Data/).
// Paths are given relative to the data folder with "/" separators and are
// resolved without regard to case; only the content tree may be written.
class DataFolder {
public:
    explicit DataFolder(const std::filesystem::path& dataFolder);

    // The file-system path of a relative path: each element that does not
    // exist as spelled takes the first entry of its folder that matches it
    // case-insensitively; elements that match nothing are kept as given.
    std::filesystem::path resolve(const std::string& relative) const;

    // Whether `location` (after following links) lies inside the content tree.
    bool mayWrite(const std::filesystem::path& location) const;

    // The entries of a folder sorted by name; empty when it cannot be read.
    static std::vector<std::filesystem::directory_entry> sortedEntries(const std::filesystem::path& folder);

    const std::filesystem::path& dataFolder() const { return data_; }
    const std::filesystem::path& contentTree() const { return tree_; }

private:
    std::filesystem::path data_;
    std::filesystem::path tree_;
};

}  // namespace fieldwright
