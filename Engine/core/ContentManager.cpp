/*
 * Shares loaded assets through a tree of folders that follows the resolved paths. loadWith
 * resolves a path, splits it into folder and file, then either counts up the entry it finds or
 * makes, loads and enters a new one. release finds the entry again from the content's path and
 * type and deletes the content with its last reference. One recursive mutex guards the tree; it
 * must be recursive because these methods call each other while holding it.
 */
#include "core/ContentManager.h"

#include <filesystem>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"

ContentManager::Folder::Folder() {
    folders.reserve(16);
    contents.reserve(16);
    folders.max_load_factor(1.0f);
    contents.max_load_factor(1.0f);
}

ContentManager::ContentManager() = default;

ContentManager::~ContentManager() {
    // Folder keeps its contents as raw pointers, so resetting the root alone would leak them.
    if (root)
        clearFolder(root.get());
    root.reset();
}

std::string ContentManager::resolve(const std::string& relativePath) const {
    EngineGlobals* g = EngineGlobals::getInstance();
    if (g->gameConfig)
        return toNarrow(g->gameConfig->getAssetPath(toWide(relativePath)));
    return relativePath;
}

// Divides at the last slash of either kind: "a/b/c.x" gives "a/b" and "c.x". A bare "c.x" gives an
// empty folder, which getFolder answers with the root.
void ContentManager::splitPath(const std::string& path, std::string& folder, std::string& file) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder.clear();
        file = path;
    } else {
        folder = path.substr(0, slash);
        file = path.substr(slash + 1);
    }
}

// Walks down from the root one name at a time. With create, missing folders are added on the way;
// without it the first missing one gives null.
ContentManager::Folder* ContentManager::getFolder(const std::string& folderPath, bool create) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!root) {
        if (!create)
            return nullptr;
        root = std::make_unique<Folder>();
    }
    Folder* node = root.get();
    size_t i = 0;
    while (i < folderPath.size()) {
        size_t next = folderPath.find_first_of("/\\", i);
        if (next == std::string::npos)
            next = folderPath.size();
        if (next > i) {  // a run of slashes is one separator
            std::string name = folderPath.substr(i, next - i);
            auto it = node->folders.find(name);
            if (it == node->folders.end()) {
                if (!create)
                    return nullptr;
                it = node->folders.emplace(name, std::make_unique<Folder>()).first;
            }
            node = it->second.get();
        }
        i = next + 1;
    }
    return node;
}

// loadWith and release must both build their keys here, or a released content would leave a
// dangling entry behind.
std::string ContentManager::entryKey(const std::string& file, const std::type_info& kind) {
    // A newline never occurs in a file name.
    return file + '\n' + kind.name();
}

// Whoever asked goes on without the content (an invisible terrain, a black
// picture): the one line says which file is to blame.
void ContentManager::reportFailure(const std::string& relativePath, const std::string& resolved, const char* why) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePrioritySevere,
                                                      "Content %s (%s) was not loaded: %s.\n", relativePath.c_str(),
                                                      resolved.c_str(), why);
}

// A hit raises the count, so each non-null result needs its own release. A failed load leaves no
// entry, and the next request tries again.
Content* ContentManager::loadWith(const std::string& relativePath, bool checkExists, const std::type_info& kind,
                                  Content* (*make)()) {
    std::string resolved = resolve(relativePath);
    std::error_code ec;
    if (checkExists && !std::filesystem::exists(resolved, ec)) {
        reportFailure(relativePath, resolved, "the file is missing");
        return nullptr;
    }
    std::string folderPath, file;
    splitPath(resolved, folderPath, file);
    // Held across the load: two threads asking for one path get one instance.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Folder* folder = getFolder(folderPath, true);
    const std::string key = entryKey(file, kind);
    auto it = folder->contents.find(key);
    if (it != folder->contents.end()) {
        ++it->second->referenceCount;
        return it->second;
    }
    Content* content = make();
    if (content->load(resolved) != 0) {
        // unload also runs after a failed load, so it must cope with content that is only partly
        // loaded.
        content->unload();
        content->loaded = false;
        delete content;
        // Content that is not a file (a script function looked up by its
        // name) may well not exist: only a file that is there and fails is news.
        if (checkExists)
            reportFailure(relativePath, resolved, "it could not be read");
        return nullptr;
    }
    content->referenceCount = 1;
    // Entered only after the load succeeded, so no later request can find content that failed.
    folder->contents.emplace(key, content);
    return content;
}

void ContentManager::release(Content* content) {
    if (!content)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (content->referenceCount <= 0)
        return;
    if (--content->referenceCount > 0)
        return;
    content->unload();
    content->loaded = false;
    // The key needs the content's path and its dynamic type, so the entry is looked up before the
    // delete.
    std::string folderPath, file;
    splitPath(content->getPath(), folderPath, file);
    if (Folder* folder = getFolder(folderPath, false)) {
        // The content is of the kind it was made as (the maker creates exactly it).
        auto it = folder->contents.find(entryKey(file, typeid(*content)));
        // Another content under the same key keeps its place.
        if (it != folder->contents.end() && it->second == content)
            folder->contents.erase(it);
    }
    delete content;
}

// Subfolders are visited first, then each content here decides for itself whether to reload.
void ContentManager::reloadFolder(Folder* folder) {
    if (!folder)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& [name, child] : folder->folders)
        reloadFolder(child.get());
    for (auto& [name, content] : folder->contents)
        content->reloadIfChanged();
}

// Deletes contents whatever their reference counts, so pointers from earlier loads must not be
// used or released afterwards.
void ContentManager::clearFolder(Folder* folder) {
    if (!folder)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& [name, content] : folder->contents) {
        content->unload();
        content->loaded = false;
        delete content;
    }
    folder->contents.clear();
    for (auto& [name, child] : folder->folders)
        clearFolder(child.get());
    folder->folders.clear();
}
