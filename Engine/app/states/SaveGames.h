#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The save folders of the worlds, as the menu creates, lists and deletes
// them, and the generator list the new-world dialog offers. World names
// become folder names: every name is checked before anything is created or
// deleted. Main thread only.
class SaveGames {
public:
    static constexpr const wchar_t* kDuplicateError = L":Error: Another save game already exists using the same name.";
    static constexpr const wchar_t* kInvalidError = L":Error: That name cannot be used for a save game.";
    static constexpr size_t kMaxNameBytes = 255;

    // The folder holding one sub-folder per world (ends with "/").
    explicit SaveGames(std::wstring saveFolder) : folder(std::move(saveFolder)) {}

    // Not empty, not "." or "..", no "/" or "\", no control characters, no
    // leading or trailing blanks, at most 255 bytes as UTF-8.
    static bool isValidName(const std::wstring& name);

    // The new world's folder, or an error text starting with ":Error:".
    std::wstring createSaveGame(const std::wstring& name);
    // The world folder for a name (empty for an invalid name).
    std::wstring pathFor(const std::wstring& name) const;
    bool saveGameExists(const std::wstring& name) const;
    // The world folders' names, sorted.
    std::vector<std::wstring> getSaveGameList() const;
    // Removes the world's folder with everything in it; refused for an
    // invalid name, for a path that is not a direct child of the save
    // folder, and for the world that is running (`runningWorld`, a path).
    bool deleteSaveGame(const std::wstring& name, const std::wstring& runningWorld) const;

    const std::wstring& getFolder() const { return folder; }

private:
    std::wstring folder;
};

// The generators the generation file names, in file order, and its version.
struct GeneratorList {
    std::vector<std::wstring> names;
    int32_t version = 0;

    // False (logged) when the file cannot be read; the list stays empty.
    bool load(const std::wstring& path);
    // The index of the exactly equal name, or -1.
    int32_t find(const std::wstring& name) const;
};
