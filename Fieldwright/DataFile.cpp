/*
 * Turns the text of a data file into a tree of blocks and the tree back into text. Reading goes
 * through ContentLines, which yields only lines with content, and loadFromText() looks one line
 * ahead to tell a block's name from a body line. Writing walks the tree from the root and sets the
 * indentation afresh from the depth, so the spacing of the source is not kept. save() hands the
 * finished text to the atomic writer in one piece.
 */
#include "Fieldwright/DataFile.h"

#include "Fieldwright/AtomicFile.h"

#include <vector>

namespace fieldwright {
namespace {

constexpr std::string_view kSignature = "\xEF\xBB\xBF";
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

bool holds(std::string_view line, char c) {
    return line.find(c) != std::string_view::npos;
}

// Hands out the content lines of a text, skipping blank and comment lines.
// Lines are taken whole, however long; the line end is not kept.
class ContentLines {
public:
    // Keeps only a view, so the text must outlive the reader. A leading signature is dropped, or
    // it would become part of the first line.
    explicit ContentLines(std::string_view text) : text_(text) {
        if (text_.substr(0, kSignature.size()) == kSignature)
            text_.remove_prefix(kSignature.size());
    }

    bool next(std::string& line) {
        while (pos_ < text_.size()) {
            size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos)
                end = text_.size();
            std::string_view raw = text_.substr(pos_, end - pos_);
            // For a last line without a line end this lands one past the size, which the loop
            // condition takes as the end.
            pos_ = end + 1;
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            if (isBlankLine(raw) || isCommentLine(raw))
                continue;
            line.assign(raw);
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

std::unique_ptr<DataBlock> makeBlock(const std::string& path, const std::string& nameLine) {
    auto block = std::make_unique<DataBlock>();
    block->path = path;
    // Quotes go first, so white space inside them is trimmed too: a line holding "  Door " with
    // its quotes gives Door.
    block->name = trimmed(removeQuotes(nameLine));
    return block;
}

void writeIndented(std::string& out, int depth, std::string_view text) {
    out.append(static_cast<size_t>(depth), '\t');
    out.append(text);
    out.push_back('\n');
}

void writeBlock(std::string& out, const DataBlock& block, int depth) {
    out.push_back('\n');
    writeIndented(out, depth, block.name);
    writeIndented(out, depth, "{");
    // Body lines come before the nested blocks, whatever their order in the source, because the
    // block keeps the two in separate lists.
    for (const auto& line : block.lines)
        writeIndented(out, depth + 1, trimmed(line));
    for (const auto& child : block.children)
        writeBlock(out, *child, depth + 1);
    writeIndented(out, depth, "}");
}

}  // namespace

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool isCommentLine(std::string_view line) {
    return holds(line, '#') || line.find("//") != std::string_view::npos;
}

std::string removeQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Drops every quote, inner ones included, not just a surrounding pair.
    for (char c : text)
        if (c != '"')
            out.push_back(c);
    return out;
}

std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

bool DataFile::load(const std::string& filePath, const std::filesystem::path& from) {
    std::string bytes;
    if (!readFileBounded(from, kMaxFileBytes, bytes))
        return false;
    if (!loadFromText(filePath, bytes))
        return false;
    location = from;
    return true;
}

bool DataFile::loadFromText(const std::string& filePath, std::string_view text) {
    // The old tree goes first, so a failed read leaves root null rather than showing earlier
    // content.
    root.reset();
    ContentLines reader(text);
    std::string nameLine, current;
    if (!reader.next(nameLine) || !reader.next(current))
        return false;
    path = filePath;
    // Without an opening brace on the second content line there is no root block, yet the read
    // counts as a success; callers have to check root as well.
    if (!holds(current, '{'))
        return true;

    // The blocks still open, innermost last. The end of the text stops the
    // read wherever it falls; what was read so far stays in the tree.
    auto top = makeBlock(path, nameLine);
    std::vector<DataBlock*> open{top.get()};
    bool more = reader.next(current);
    // Each turn starts with an unhandled line in current. With Door, {, hp = 5, Lock, {, }, } the
    // line hp = 5 is followed by Lock and becomes a body line, while Lock is followed by a brace
    // and becomes a child of Door.
    while (more) {
        DataBlock* block = open.back();
        if (holds(current, '}')) {
            open.pop_back();
            if (open.empty())
                break;
            more = reader.next(current);
            continue;
        }
        std::string pending = current;
        more = reader.next(current);
        if (more && holds(current, '{')) {
            // The root counts as one open block, so a block at level 200 is accepted and one at
            // level 201 fails the whole read. The partial tree is still local and is dropped.
            if (open.size() >= kMaxDepth)
                return false;
            block->children.push_back(makeBlock(path, pending));
            open.push_back(block->children.back().get());
            more = reader.next(current);
        } else {
            // At the end of the text this keeps the last line of a file
            // whose closing braces are missing.
            block->lines.push_back(std::move(pending));
        }
    }
    root = std::move(top);
    return true;
}

std::string DataFile::text() const {
    std::string out(kSignature);
    if (root)
        writeBlock(out, *root, 0);
    return out;
}

bool DataFile::save(const std::filesystem::path& target, std::string* error) const {
    // Without a root text() would give just the signature, and writing that would replace a file's
    // content with nothing.
    if (!root) {
        if (error)
            *error = "nothing to write";
        return false;
    }
    return writeFileAtomic(target, text(), error);
}

}  // namespace fieldwright
