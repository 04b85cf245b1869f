#pragma once
#include <string>

namespace fieldwright {

class DataBlock;

// Pictures of the tree's items, by index into the window's image list. A
// file's root block and its children show the File picture as well.
enum class Picture : int { File = 0, Folder = 1, NestedBlock = 2, PendingFile = 3 };

enum class ItemKind { Root, Group, Folder, SubFolder, File, Block };

struct OutlineEntry {
    ItemKind kind = ItemKind::Block;
    std::string text;
    Picture picture = Picture::File;
    DataBlock* block = nullptr;  // for blocks
    std::string filePath;        // for files: the path the file was loaded by
    bool first = false;          // placed above its siblings instead of in sorted order
};

// Receives the items of the tree of files and blocks as the model lays it
// out; the window turns them into tree items, tests record them.
class OutlineBuilder {
public:
    using Item = void*;
    virtual ~OutlineBuilder() = default;
    // parent is null for the one top-level item; returns the new item's handle.
    virtual Item addItem(Item parent, const OutlineEntry& entry) = 0;
};

}  // namespace fieldwright
