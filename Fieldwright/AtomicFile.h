#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace fieldwright {

// Replaces `target` with `bytes` by writing a temporary file beside it and
// renaming it over the target, so a failed or interrupted write leaves the
// old content. A target marked read-only (no write bit) is refused, as is
// one that is not a regular file. The target keeps its permission bits.
bool writeFileAtomic(const std::filesystem::path& target, const std::string& bytes, std::string* error);

// Reads a whole file of at most maxBytes; false when it cannot be read or is larger.
bool readFileBounded(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes);

}  // namespace fieldwright
