/*
 * Maps world names to folders directly under one root, and creates, finds, deletes and lists them.
 * The operations that take a name, apart from pathOf, check it with isValidWorldName before
 * building a path from it. Filesystem calls report through an error_code, so a failure comes back
 * as false, an empty path or a shorter list.
 */
#include "ui/SaveGameFolder.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

SaveGameFolder::SaveGameFolder(fs::path root) : rootPath(std::move(root)) {}

bool SaveGameFolder::isValidWorldName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // The limit counts the narrow bytes that pathOf uses, not characters: 100 characters of three
    // bytes each make 300 and are refused.
    if (toNarrow(name).size() > 255)
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 32 || c == 127)
            return false;
    // 0xA0 is the no-break space and 0x3000 the ideographic one. front() and back() need the empty
    // name refused above.
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == 0xA0 || c == 0x3000; };
    return !blank(name.front()) && !blank(name.back());
}

fs::path SaveGameFolder::pathOf(const std::wstring& name) const {
    return rootPath / fs::path(toNarrow(name));
}

bool SaveGameFolder::exists(const std::wstring& name) const {
    if (!isValidWorldName(name))
        return false;
    std::error_code ec;
    return fs::exists(pathOf(name), ec);
}

fs::path SaveGameFolder::create(const std::wstring& name) const {
    if (!isValidWorldName(name))
        return {};
    std::error_code ec;
    const fs::path path = pathOf(name);
    if (fs::exists(path, ec)) {
        DebugOutput::getInstance()->print(L"Save game \"%s\" already exists.\n", name.c_str());
        return {};
    }
    fs::create_directories(rootPath, ec);
    // create_directory returns false without an error when the folder is already there, so both
    // results are tested.
    if (!fs::create_directory(path, ec) || ec)
        return {};
    return path;
}

bool SaveGameFolder::remove(const std::wstring& name, const std::wstring& runningWorldPath) const {
    if (!isValidWorldName(name))
        return false;
    std::error_code ec;
    const fs::path path = pathOf(name);
    // symlink_status looks at the entry itself, so a link with a missing target still gets as far
    // as the link test below.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return false;
    // Both sides resolved: a link named like a world must not lead out.
    const fs::path resolvedRoot = fs::weakly_canonical(rootPath, ec);
    if (ec)
        return false;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        return false;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec || resolved.parent_path() != resolvedRoot || resolved.filename() != path.filename())
        return false;
    // Resolving the running world's path too lets two spellings of one folder compare equal.
    if (!runningWorldPath.empty()) {
        const fs::path running = fs::weakly_canonical(fs::path(toNarrow(runningWorldPath)), ec);
        if (!ec && running == resolved)
            return false;
    }
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"Deleting Save Game: %s...\n",
                                                     name.c_str());
    fs::remove_all(resolved, ec);
    return !ec;
}

std::vector<std::wstring> SaveGameFolder::list() const {
    std::vector<std::wstring> names;
    std::error_code ec;
    if (!fs::is_directory(rootPath, ec)) {
        DebugOutput::getInstance()->print(L":Error: Saves directory does not exist, can't generate save list.");
        return names;
    }
    // increment(ec) ends the loop on an error where ++ would throw.
    for (fs::directory_iterator it(rootPath, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            names.push_back(toWide(it->path().filename().string()));
    // Directory order is unspecified; this sorts by character code, so "Z" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}
