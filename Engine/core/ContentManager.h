#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "core/Content.h"
#include "core/System.h"

// Keeps one shared instance of each asset per resolved path and kind (a
// mesh and a clip read from one file are two assets), counts its holders,
// reloads changed assets and unloads everything at teardown. Get-or-load is
// safe from several threads at once: one instance per path and kind.
class ContentManager : public System {
public:
    struct Folder {
        Folder();
        std::unordered_map<std::string, std::unique_ptr<Folder>> folders;
        // By file name and kind (ContentManager::entryKey).
        std::unordered_map<std::string, Content*> contents;
    };

    ContentManager();
    ~ContentManager() override;

    // checkExists: return none when nothing exists at the resolved path
    // before constructing the asset.
    template <typename T>
    T* load(const std::string& relativePath, bool checkExists) {
        static_assert(std::is_base_of_v<Content, T>);
        return static_cast<T*>(
            loadContent(relativePath, checkExists, typeid(T), [] { return static_cast<Content*>(new T()); }));
    }
    // With the kind's own existence rule: a kind that declares
    // `static constexpr bool kTestExistence` decides; others are tested.
    template <typename T>
    T* load(const std::string& relativePath) {
        if constexpr (requires { T::kTestExistence; })
            return load<T>(relativePath, T::kTestExistence);
        else
            return load<T>(relativePath, true);
    }

    // Gives back one reference; the last one unloads and deletes the content.
    void release(Content* content);
    Folder* getFolder(const std::string& folderPath, bool create);
    Folder* getRoot() { return root.get(); }
    void reloadFolder(Folder* folder);
    void clearFolder(Folder* folder);

    // The path loads resolve to (GameConfig::getAssetPath when a config is
    // published, else the path as given).
    std::string resolve(const std::string& relativePath) const;

private:
    template <typename F>
    Content* loadContent(const std::string& relativePath, bool checkExists, const std::type_info& kind, F make) {
        return loadWith(relativePath, checkExists, kind, +make);
    }
    Content* loadWith(const std::string& relativePath, bool checkExists, const std::type_info& kind,
                      Content* (*make)());
    static void reportFailure(const std::string& relativePath, const std::string& resolved, const char* why);
    static std::string entryKey(const std::string& file, const std::type_info& kind);
    static void splitPath(const std::string& path, std::string& folder, std::string& file);

    std::unique_ptr<Folder> root;
    std::recursive_mutex mutex;
};
