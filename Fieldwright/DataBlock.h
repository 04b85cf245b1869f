#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fieldwright {

// One block of a data file as the editor keeps it: the name, the body lines
// as read and the nested blocks, so a whole tree can be written back. Unlike
// the engine's block it hands lines to no callbacks.
class DataBlock {
public:
    DataBlock() = default;
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    // A deep copy: name, lines and every child. Children take this block's
    // path; the copy's own path stays empty for the caller to set.
    std::unique_ptr<DataBlock> clone() const;

    // Sets the path of this block and of every block inside it.
    void setPathRecursive(const std::string& newPath);

    // Levels of blocks at and below this one (1 for a block without children).
    size_t height() const;

    std::string path;  // the file the block belongs to, as it was opened
    std::string name;
    std::vector<std::string> lines;  // verbatim as read, or as set by an edit
    std::vector<std::unique_ptr<DataBlock>> children;
};

}  // namespace fieldwright
