#pragma once
#include "Fieldwright/DataBlock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace fieldwright {

// Line rules of the block format.
bool isBlankLine(std::string_view line);    // nothing but spaces, tabs, CR and LF
bool isCommentLine(std::string_view line);  // a "#" or a "//" anywhere
std::string removeQuotes(std::string_view text);
std::string trimmed(std::string_view text);  // white space off both ends

// One block-structured data file read into a whole tree of blocks and
// written back whole: a leading empty line, one tab of indentation per level,
// an empty line before every block; comment and blank lines are not kept.
class DataFile {
public:
    // Deeper nesting is refused on reading, and edits may not build it, so
    // every saved file reads back.
    static constexpr size_t kMaxDepth = 200;
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

    // Reads the file at `location`; `path` is the name the file is known by
    // (every block carries it). True when the file opened and held at least
    // two content lines, whether or not a root block was found.
    bool load(const std::string& path, const std::filesystem::path& location);
    bool load(const std::string& path) { return load(path, std::filesystem::path(path)); }
    bool loadFromText(const std::string& path, std::string_view text);

    // The whole tree in the written form (UTF-8 with its signature, LF line ends).
    std::string text() const;

    // Writes text() through a temporary file renamed over the target; the
    // old content stays whenever this returns false.
    bool save(const std::filesystem::path& target, std::string* error = nullptr) const;

    std::unique_ptr<DataBlock> root;  // null until a read finds one
    std::string path;                 // as given to load
    std::filesystem::path location;   // where it was read from
};

}  // namespace fieldwright
