#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace FileSystem {
// Entries of a folder sorted by name (byte order of the UTF-8 name), so every
// run sees the same order. A missing folder gives an empty list.
std::vector<std::filesystem::path> listDirectory(const std::filesystem::path& folder);
// The regular files one folder down (folder/group/file), groups and files
// each in listDirectory's order: how definition folders are laid out.
std::vector<std::filesystem::path> listFilesInSubfolders(const std::filesystem::path& folder);

// The content was written on a system without letter case: try the path as
// it stands, then match each component without case (backslashes read as
// slashes). Returns the path that exists, or nothing.
std::optional<std::filesystem::path> resolveNoCase(const std::string& path);
bool existsNoCase(const std::string& path);
std::filesystem::path normalizeSlashes(const std::string& path);

// Writes the bytes to a temporary file in the same folder and renames it over
// the target, so a crash never leaves half a file. False on any failure.
bool writeFileAtomic(const std::filesystem::path& target, const std::string& bytes);
bool readFile(const std::filesystem::path& file, std::string& bytes);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share (stands in for
// the roaming application-data folder).
std::filesystem::path userDataFolder();
}
