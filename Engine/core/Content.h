#pragma once
#include <cstdint>
#include <string>

// Base of every loadable asset, shared and reference-counted by the
// ContentManager.
class Content {
public:
    Content() = default;
    virtual ~Content();

    // True forces a reload; compareTime asks for a reload when the file is newer.
    virtual bool shouldReload(bool& compareTime);
    // 0 on success, nonzero on failure.
    virtual int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) = 0;
    virtual void unload() = 0;
    // The file's current last write time (seconds); throws the file-system
    // error when the file is missing.
    virtual int64_t getFileWriteTime();

    // Stores the path and its write time, then loads.
    int load(const std::string& path);
    // Unloads and loads again when asked to or when the file changed.
    int reloadIfChanged();

    const std::string& getPath() const { return path; }
    bool isLoaded() const { return loaded; }
    int64_t getFileTime() const { return fileTime; }
    int32_t getReferenceCount() const { return referenceCount; }

protected:
    // A changed file's reload: unload, then load from the stored path. Kinds
    // whose holders keep inner handles replace it to keep them valid.
    virtual int reload();

private:
    friend class ContentManager;
    std::string path;
    bool loaded = false;
    int64_t fileTime = 0;
    int32_t referenceCount = 0;
};
