#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The per-user folder of saved worlds, one sub-folder per world named after
// it. World names come from players: a name that is not one plain folder
// name is refused before anything is created or deleted, and a delete only
// ever removes a direct child of the resolved save folder.
class SaveGameFolder {
public:
    explicit SaveGameFolder(std::filesystem::path root);

    // Not empty, ".", ".."; no "/", "\\" or control characters; no leading or
    // trailing blank; at most 255 bytes as UTF-8.
    static bool isValidWorldName(const std::wstring& name);

    std::filesystem::path pathOf(const std::wstring& name) const;
    bool exists(const std::wstring& name) const;
    // The new world's folder, or empty when the name is refused, the folder
    // exists already, or it cannot be created.
    std::filesystem::path create(const std::wstring& name) const;
    // Removes the world's folder with everything in it. Refused for a bad
    // name, a path that does not resolve to a direct child of the save
    // folder (a link out of it included), and the running world's folder.
    bool remove(const std::wstring& name, const std::wstring& runningWorldPath) const;
    // The world folders' names, sorted.
    std::vector<std::wstring> list() const;

    const std::filesystem::path& root() const { return rootPath; }

private:
    std::filesystem::path rootPath;
};
