/*
 * Loads the data files, lays them out as outline items and carries out the edits made on their
 * blocks. Items hold raw pointers to blocks owned by the files in documents_, and an edit starts
 * by looking the block up with find(), which also gives its parent and depth. A successful edit
 * then puts the file's path in pending_, and saveAll() works through that list. The copied block
 * is a pointer into the same trees, so removing blocks has to keep it valid.
 */
#include "Fieldwright/FieldwrightModel.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace fs = std::filesystem;

namespace fieldwright {
namespace {

const char* const kFiles[] = {
    "../Config/user_config.txt",
    "../Config/keybinds.txt",
    "../Config/debug_keybinds.txt",
    "../Sound/soundlist.txt",
    "Generation/generation.txt",
    "crafting.txt",
    "billboard.txt",
    "fonts.txt",
    "materials.txt",
    "timedata.txt",
};
const char* const kEffectFolders[] = {"../FX/Attractors/", "../FX/Emitters/"};
const char* const kObjectFolders[] = {
    "GameObjects/PlaceableMaterials/", "GameObjects/PlaceableObjects/", "GameObjects/EquipableObjects/",
    "GameObjects/CrafterObjects/",     "GameObjects/Characters/",       "GameObjects/FirstPersonHands/",
};
const char* const kCopySuffix = " - Copy";

// Trailing slashes go first, so "../FX/Emitters/" gives Emitters and not an empty text.
std::string lastElement(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OutlineEntry entry(ItemKind kind, std::string text, Picture picture) {
    OutlineEntry e;
    e.kind = kind;
    e.text = std::move(text);
    e.picture = picture;
    return e;
}

OutlineEntry blockEntry(DataBlock& block, Picture picture) {
    OutlineEntry e = entry(ItemKind::Block, block.name, picture);
    e.block = &block;
    return e;
}

// The tree's own top block counts as inside it, which remove() relies on when the copied block is
// the very one being removed.
bool contains(const DataBlock& tree, const DataBlock* wanted) {
    std::vector<const DataBlock*> stack{&tree};
    while (!stack.empty()) {
        const DataBlock* b = stack.back();
        stack.pop_back();
        if (b == wanted)
            return true;
        for (const auto& child : b->children)
            stack.push_back(child.get());
    }
    return false;
}

// Each refused character would change how the line reads: a brace opens or closes a block, a
// comment mark makes the reader skip the line, and quotes are stripped from names.
bool validName(const std::string& name) {
    return !name.empty() && name.find_first_of("{}\r\n\"#") == std::string::npos &&
           name.find("//") == std::string::npos;
}

}  // namespace

FieldwrightModel::FieldwrightModel(const fs::path& dataFolder) : folder_(dataFolder) {}

void FieldwrightModel::load(OutlineBuilder& builder) {
    OutlineBuilder::Item root = builder.addItem(nullptr, entry(ItemKind::Root, "Vorrick", Picture::Folder));
    missing_.clear();
    // A file that opens but has no root block counts as missing too, since addFileItem() returns
    // null for both cases.
    for (const char* path : kFiles)
        if (!addFileItem(builder, root, path))
            missing_.push_back(path);

    OutlineEntry group = entry(ItemKind::Group, "FX", Picture::Folder);
    group.first = true;
    OutlineBuilder::Item effects = builder.addItem(root, group);
    for (const char* path : kEffectFolders)
        addFolderItems(builder, path, effects);

    // The entry is reused with only its text changed, so this group keeps the kind, picture and
    // first flag of the one above.
    group.text = "Game Objects";
    OutlineBuilder::Item objects = builder.addItem(root, group);
    for (const char* path : kObjectFolders)
        addFolderItems(builder, path, objects);
}

bool FieldwrightModel::foundNoFixedFile() const {
    // False before load() has run, because the list of missing files is still empty then.
    return missing_.size() == std::size(kFiles);
}

std::string FieldwrightModel::missingFilesNotice() const {
    if (missing_.empty())
        return {};
    std::string text;
    if (foundNoFixedFile())
        text =
            "Fieldwright edits the game's data folder, the Data folder of the game's Assets (it holds "
            "materials.txt and Generation/); start it there, or use scripts/run.sh fieldwright. ";
    text += "Not found in " + folder_.dataFolder().string() + ":";
    for (const std::string& path : missing_)
        text += " " + path;
    return text;
}

DataFile* FieldwrightModel::addFileItem(OutlineBuilder& builder, OutlineBuilder::Item parent, const std::string& path) {
    auto file = std::make_unique<DataFile>();
    // A file without a root block has nothing to show or to write back.
    if (!file->load(path, folder_.resolve(path)) || !file->root)
        return nullptr;

    OutlineEntry fileEntry = entry(ItemKind::File, lastElement(path), Picture::File);
    fileEntry.filePath = path;
    OutlineBuilder::Item fileItem = builder.addItem(parent, fileEntry);
    // The root block and its direct children get the file picture; addBlockItems() gives the
    // nested picture to whatever lies deeper.
    OutlineBuilder::Item rootItem = builder.addItem(fileItem, blockEntry(*file->root, Picture::File));
    for (auto& child : file->root->children) {
        OutlineBuilder::Item childItem = builder.addItem(rootItem, blockEntry(*child, Picture::File));
        addBlockItems(builder, childItem, *child);
    }
    // Moving the pointer leaves the DataFile where it is, so the block pointers already given to
    // the items stay good.
    documents_.push_back(std::move(file));
    return documents_.back().get();
}

void FieldwrightModel::addFolderItems(OutlineBuilder& builder, const std::string& folderPath,
                                      OutlineBuilder::Item parent) {
    fs::path location = folder_.resolve(folderPath);
    std::error_code ec;
    if (!fs::exists(location, ec))
        return;
    OutlineBuilder::Item folderItem =
        builder.addItem(parent, entry(ItemKind::Folder, lastElement(folderPath), Picture::Folder));
    std::string base = folderPath;
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    // Files are expected exactly two levels down, as in GameObjects/Characters/name/file.txt.
    // Files lying directly in the folder are passed over, and so are folders inside a subfolder.
    for (const auto& sub : DataFolder::sortedEntries(location)) {
        if (!sub.is_directory(ec))
            continue;
        std::string subName = sub.path().filename().string();
        OutlineBuilder::Item subItem =
            builder.addItem(folderItem, entry(ItemKind::SubFolder, subName, Picture::Folder));
        // A file that fails to load here just gets no item; only the fixed files are reported as
        // missing.
        for (const auto& file : DataFolder::sortedEntries(sub.path()))
            if (file.is_regular_file(ec))
                addFileItem(builder, subItem, base + subName + "/" + file.path().filename().string());
    }
}

void FieldwrightModel::addBlockItems(OutlineBuilder& builder, OutlineBuilder::Item item, const DataBlock& block) {
    for (const auto& child : block.children) {
        OutlineBuilder::Item childItem = builder.addItem(item, blockEntry(*child, Picture::NestedBlock));
        addBlockItems(builder, childItem, *child);
    }
}

std::string FieldwrightModel::bodyText(const DataBlock& block) {
    std::string text;
    for (const auto& line : block.lines) {
        text += trimmed(line);
        text += '\n';
    }
    return text;
}

void FieldwrightModel::setBody(DataBlock& block, const std::string& text) {
    // Checked before the lines are cleared, so a block outside the loaded files is left untouched.
    if (!find(block).file)
        return;
    block.lines.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // A CR LF pair gives an empty piece between its two characters, which is dropped along
        // with lines the user left blank.
        std::string piece = trimmed(std::string_view(text).substr(start, end - start));
        if (!piece.empty())
            block.lines.push_back(std::move(piece));
        start = end + 1;
    }
    markPending(block.path);
}

bool FieldwrightModel::rename(DataBlock& block, const std::string& newName) {
    std::string name = trimmed(newName);
    // Both checks come before any change. Names need not be unique among siblings, and giving the
    // same name again still marks the file pending.
    if (!validName(name) || !find(block).file)
        return false;
    block.name = std::move(name);
    markPending(block.path);
    return true;
}

DataBlock* FieldwrightModel::duplicate(DataBlock& block) {
    Place place = find(block);
    // The copy becomes a sibling at the original's own depth, so it cannot nest deeper than the
    // original does and no depth check is needed.
    if (!place.parent)
        return nullptr;
    auto copy = block.clone();
    copy->name += kCopySuffix;
    // clone() leaves the top block's path empty, and later edits of the copy need it to mark the
    // right file.
    copy->setPathRecursive(block.path);
    DataBlock* made = copy.get();
    // The list may move its pointers as it grows, but the blocks stay in place, so block and the
    // pointers held by items remain valid.
    place.parent->children.push_back(std::move(copy));
    markPending(block.path);
    return made;
}

bool FieldwrightModel::remove(DataBlock& block) {
    Place place = find(block);
    if (!place.parent)
        return false;
    auto& siblings = place.parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == &block; });
    if (it == siblings.end())
        return false;
    // Erasing destroys the block, so its path is saved first for markPending().
    std::string path = block.path;
    // Has to run before the erase, while the subtree can still be walked; otherwise copied_ could
    // point to a destroyed block.
    if (copied_ && contains(block, copied_))
        copied_ = nullptr;
    siblings.erase(it);
    markPending(path);
    return true;
}

void FieldwrightModel::copy(DataBlock& block) {
    // Keeps a pointer and no snapshot, so edits made after copying show up in what is pasted.
    if (find(block).file)
        copied_ = &block;
}

DataBlock* FieldwrightModel::paste(DataBlock& target) {
    if (!copied_)
        return nullptr;
    Place place = find(target);
    // The copy's top lands one level below the target, so its deepest block is at the target's
    // depth plus the copy's height. A target at level 198 takes a copy of height 2, reaching 200;
    // a target at level 199 is refused.
    if (!place.file || place.depth + copied_->height() > DataFile::kMaxDepth)
        return nullptr;
    // The clone is complete before it is attached, so pasting a block into itself or into one of
    // its descendants ends with one finite copy.
    auto copy = copied_->clone();
    copy->name += kCopySuffix;
    copy->setPathRecursive(target.path);
    DataBlock* made = copy.get();
    target.children.push_back(std::move(copy));
    markPending(target.path);
    return made;
}

bool FieldwrightModel::markPending(const std::string& path) {
    // Each path is listed once, in the order the files were first changed.
    if (isPending(path))
        return false;
    pending_.push_back(path);
    return true;
}

bool FieldwrightModel::isPending(const std::string& path) const {
    return std::find(pending_.begin(), pending_.end(), path) != pending_.end();
}

std::vector<FieldwrightModel::SaveFailure> FieldwrightModel::saveAll() {
    std::vector<SaveFailure> failures;
    std::vector<std::string> stillPending;
    for (const auto& path : pending_) {
        DataFile* file = document(path);
        // A path without a loaded file has nothing to write and drops off the pending list without
        // a failure.
        if (!file)
            continue;
        std::string reason;
        if (!folder_.mayWrite(file->location)) {
            reason = "it lies outside the game's data folder";
        } else {
            std::error_code ec;
            // Saving renames a temporary file over the target, so a link is followed first;
            // renaming over the link would replace it and leave the real file unchanged.
            fs::path target = fs::weakly_canonical(file->location, ec);
            if (ec)
                target = file->location;
            if (file->save(target, &reason))
                continue;
        }
        failures.push_back({path, reason});
        stillPending.push_back(path);
    }
    // Swapped in only after the loop, which is still walking the old list. Files that were written
    // are absent from the new one.
    pending_ = std::move(stillPending);
    return failures;
}

DataFile* FieldwrightModel::document(const std::string& path) const {
    // Compares the path exactly as it was given on loading, the same string the file's blocks
    // carry.
    for (const auto& file : documents_)
        if (file->path == path)
            return file.get();
    return nullptr;
}

// Searches every loaded tree with its own stack, carrying the parent and depth along because
// blocks do not store them. The root starts at depth 1.
FieldwrightModel::Place FieldwrightModel::find(const DataBlock& block) const {
    struct Step {
        DataBlock* block;
        DataBlock* parent;
        size_t depth;
    };
    for (const auto& file : documents_) {
        if (!file->root)
            continue;
        std::vector<Step> stack{{file->root.get(), nullptr, 1}};
        while (!stack.empty()) {
            Step s = stack.back();
            stack.pop_back();
            // Only addresses are compared, so a block with equal content elsewhere is not mistaken
            // for this one.
            if (s.block == &block)
                return {file.get(), s.parent, s.depth};
            for (const auto& child : s.block->children)
                stack.push_back({child.get(), s.block, s.depth + 1});
        }
    }
    return {};
}

}  // namespace fieldwright
