#pragma once
#include "Fieldwright/DataFile.h"
#include "Fieldwright/DataFolder.h"
#include "Fieldwright/OutlineBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace fieldwright {

// The editor without its window: the loaded files, the files with pending
// changes, the copied block, and every edit the window offers. Blocks handed
// in must belong to a loaded file; anything else is ignored.
class FieldwrightModel {
public:
    struct SaveFailure {
        std::string path;
        std::string reason;
    };

    explicit FieldwrightModel(const std::filesystem::path& dataFolder);

    // Loads the fixed set of files and the definition folders and lays the
    // tree out through the builder.
    void load(OutlineBuilder& builder);
    // The fixed files the last load could not read, in their order.
    const std::vector<std::string>& missingFiles() const { return missing_; }
    // None of the fixed files was found: not the game's data folder.
    bool foundNoFixedFile() const;
    // What to tell the user about the missing files; empty when none is.
    std::string missingFilesNotice() const;

    // Items for every block below `block`, each shown as a nested block.
    static void addBlockItems(OutlineBuilder& builder, OutlineBuilder::Item item, const DataBlock& block);

    // The body as shown for editing: each line trimmed and followed by a line break.
    static std::string bodyText(const DataBlock& block);

    // Replaces the body with the non-empty trimmed lines of `text` (split at
    // every CR and LF) and marks the file pending.
    void setBody(DataBlock& block, const std::string& text);

    // False (nothing changes) for a name that would not read back as the
    // name of this block: empty, or holding a brace, a line break, a quote or
    // a comment mark. Surrounding white space is dropped.
    bool rename(DataBlock& block, const std::string& newName);

    // A copy named " - Copy" appended as the last child of the block's
    // parent; null for a file's root block or when the copy would nest
    // deeper than a file may.
    DataBlock* duplicate(DataBlock& block);

    // Removes the block with its subtree (not a root block). When the copied
    // block was it or inside it, nothing stays copied.
    bool remove(DataBlock& block);

    void copy(DataBlock& block);
    const DataBlock* copiedBlock() const { return copied_; }

    // A copy of the copied block as it is now, appended as the last child of `target`.
    DataBlock* paste(DataBlock& target);

    // True when the path became pending now.
    bool markPending(const std::string& path);
    const std::vector<std::string>& pendingPaths() const { return pending_; }
    bool isPending(const std::string& path) const;

    // Writes every pending file; those that could not be written stay pending.
    std::vector<SaveFailure> saveAll();

    const std::vector<std::unique_ptr<DataFile>>& documents() const { return documents_; }
    DataFile* document(const std::string& path) const;
    const DataFolder& folder() const { return folder_; }

    // Loads one file (resolved in the data folder) under `parent`; null when
    // it cannot be read or has no root block.
    DataFile* addFileItem(OutlineBuilder& builder, OutlineBuilder::Item parent, const std::string& path);
    void addFolderItems(OutlineBuilder& builder, const std::string& folderPath, OutlineBuilder::Item parent);

private:
    struct Place {
        DataFile* file = nullptr;
        DataBlock* parent = nullptr;  // null for a root block
        size_t depth = 0;             // 1 for a root block
    };
    // Where a block stands in the loaded files; file is null when it is in none.
    Place find(const DataBlock& block) const;

    DataFolder folder_;
    std::vector<std::unique_ptr<DataFile>> documents_;
    std::vector<std::string> pending_;
    std::vector<std::string> missing_;
    DataBlock* copied_ = nullptr;
};

}  // namespace fieldwright
