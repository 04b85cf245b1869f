/*
 * Maps world names onto direct sub-folders of one save folder and keeps no list in memory, so each
 * query asks the file system again. Each method that takes a world name passes it through
 * isValidName before joining it to the folder. The file system queries and changes use the
 * error_code overloads, so their failures surface as return values. The generator list is
 * separate: load fills it from a data file, and find turns a name into its position there.
 */
#include "app/states/SaveGames.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Counts UTF-8 bytes without converting: 0xE9 adds 2, 0x20AC adds 3. Where wchar_t has 16 bits, a
// surrogate pair counts 3 + 3 = 6 instead of 4, so the result can be too high but not too low.
size_t utf8Bytes(const std::wstring& s) {
    size_t n = 0;
    for (wchar_t c : s) {
        const uint32_t u = static_cast<uint32_t>(c);
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    return n;
}

DebugOutput* savesLog() {
    return DebugOutput::getInstance();
}

}  // namespace

bool SaveGames::isValidName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // The limit is on bytes, not characters: 127 two-byte letters make 254 and pass, 128 make 256
    // and are refused.
    if (utf8Bytes(name) > kMaxNameBytes)
        return false;
    if (std::iswspace(static_cast<wint_t>(name.front())) || std::iswspace(static_cast<wint_t>(name.back())))
        return false;
    // Refusing both separators keeps a name from adding a level to the path.
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
    });
}

std::wstring SaveGames::pathFor(const std::wstring& name) const {
    return isValidName(name) ? folder + name : std::wstring();
}

std::wstring SaveGames::createSaveGame(const std::wstring& name) {
    if (!isValidName(name))
        return kInvalidError;
    const std::wstring path = folder + name;
    std::error_code ec;
    // exists() follows links and reports a dangling one as absent; is_symlink() catches that case.
    if (fs::exists(fs::path(path), ec) || fs::is_symlink(fs::path(path), ec)) {
        savesLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Save game \"%s\" already exists.\n",
                                       path.c_str());
        return kDuplicateError;
    }
    // Creates one level only, so a missing save folder fails here. A folder that appeared since
    // the check above also yields false.
    if (!fs::create_directory(fs::path(path), ec) || ec) {
        savesLog()->printChannelPriority(eDebugChannelSystem, ePriorityError, L"Could not create the save folder %s\n",
                                       path.c_str());
        return L":Error: The save folder could not be created.";
    }
    return path;
}

bool SaveGames::saveGameExists(const std::wstring& name) const {
    if (!isValidName(name))
        return false;
    std::error_code ec;
    return fs::exists(fs::path(folder + name), ec);
}

std::vector<std::wstring> SaveGames::getSaveGameList() const {
    std::vector<std::wstring> names;
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder), ec)) {
        savesLog()->printChannelPriority(eDebugChannelSystem, ePriorityError,
                                       L":Error: Saves directory does not exist, can't generate save list.\n");
        return names;
    }
    // An error while opening or advancing ends the walk and keeps the names found so far.
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            names.push_back(it->path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

bool SaveGames::deleteSaveGame(const std::wstring& name, const std::wstring& runningWorld) const {
    if (!isValidName(name))
        return false;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
    if (ec)
        return false;
    // Resolving links and dots on both sides lets the parent comparison refuse a world folder that
    // is a link leading elsewhere.
    const fs::path target = fs::weakly_canonical(fs::path(folder + name), ec);
    if (ec || target.parent_path() != root || target == root)
        return false;
    if (!runningWorld.empty()) {
        std::error_code rc;
        const fs::path running = fs::weakly_canonical(fs::path(runningWorld), rc);
        if (!rc && running == target)
            return false;
    }
    if (!fs::exists(target, ec))
        return false;
    savesLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Deleting Save Game: %s...\n", name.c_str());
    // On failure remove_all returns the largest uintmax_t, which is also above 0, so ec must be
    // tested too.
    return fs::remove_all(target, ec) > 0 && !ec;
}

bool GeneratorList::load(const std::wstring& path) {
    names.clear();
    version = 0;
    DataFile file;
    if (!file.load(path) || !file.root) {
        savesLog()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                       L"Failed to successfully parse generation.txt!\n");
        return false;
    }
    // Set before process(), which delivers the numbers to it.
    file.root->numberCallback = [this](const std::wstring& key, double value) {
        if (key == L"version")
            version = static_cast<int32_t>(value);
    };
    file.root->process();
    // Without this block the list stays empty and load still succeeds.
    if (DataBlock* generators = file.root->findChild(L"Generators"))
        for (const auto& child : generators->children)
            names.push_back(child->name);
    return true;
}

int32_t GeneratorList::find(const std::wstring& name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}
