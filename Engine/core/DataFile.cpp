/*
 * Reads and writes text files made of nested, named blocks. load fetches the bytes and passes them
 * to loadFromString, which wraps them in a LineSource, takes the name line and the brace line, and
 * lets readBlock build the DataBlock tree under root. Damage need not stop the reading: its line
 * and message are kept, and load reports them. The write methods produce the same format and share
 * depth as their indent, so each writeBlockStart needs its writeBlockEnd; save then puts the
 * finished text on disk.
 */
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace {

// A # or // anywhere drops the whole line, not just the rest of it: "Size = 5 // big" is not read
// at all.
bool isIgnored(const std::wstring& line) {
    if (line.find(L'#') != std::wstring::npos || line.find(L"//") != std::wstring::npos)
        return true;
    return line.find_first_not_of(L" \t\r\n") == std::wstring::npos;
}

// Hands out the file's lines as the reader sees them: a physical line longer
// than 255 UTF-16 units comes as several lines; line ends are "\n".
class LineSource {
public:
    explicit LineSource(const std::string& utf8) {
        size_t start = 0;
        if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
            start = 3;
        std::wstring text = toWide(utf8.substr(start));
        size_t pos = 0;
        while (pos < text.size()) {
            // Counts blank and ignored lines too, so messages name the line an editor shows.
            ++physicalLine;
            size_t nl = text.find(L'\n', pos);
            bool hasEnd = nl != std::wstring::npos;
            std::wstring physical = text.substr(pos, hasEnd ? nl - pos : std::wstring::npos);
            pos = hasEnd ? nl + 1 : text.size();
            if (!physical.empty() && physical.back() == L'\r')
                physical.pop_back();
            split(physical, hasEnd);
        }
    }

    // Next line that is not ignored; false at the end.
    bool next(std::wstring& line) {
        while (index < lines.size()) {
            const std::wstring& l = lines[index];
            current = numbers[index++];
            // The test runs on each piece of a long line separately, so a // in one piece does not
            // hide the others.
            if (!isIgnored(l)) {
                line = l;
                return true;
            }
        }
        return false;
    }
    // The file's line number (from 1) of the line next() gave last.
    int currentLine() const { return current; }

private:
    // Cuts without splitting a character: one from 0x10000 up takes two units and moves to the
    // next piece if only one is left. With a limit of 255, a line of 600 plain characters gives
    // pieces of 255, 255 and 90. The line end is not counted and goes only to the last piece.
    void split(const std::wstring& physical, bool hasEnd) {
        size_t pos = 0;
        // Runs at least once, so a blank line still gets an entry.
        do {
            size_t units = 0, end = pos;
            while (end < physical.size()) {
                size_t w = static_cast<uint32_t>(physical[end]) >= 0x10000 ? 2 : 1;
                if (units + w > DataFile::kLineChars)
                    break;
                units += w;
                ++end;
            }
            std::wstring piece = physical.substr(pos, end - pos);
            pos = end;
            if (pos >= physical.size() && hasEnd)
                piece.push_back(L'\n');
            lines.push_back(std::move(piece));
            numbers.push_back(physicalLine);
        } while (pos < physical.size());
    }

    std::vector<std::wstring> lines;
    std::vector<int> numbers;
    size_t index = 0;
    int physicalLine = 0;
    int current = 0;
};

// Closed means the block met its own closing brace; EndOfFile passes up through all the blocks
// still open.
enum class ReadResult { Closed, EndOfFile };

// Where the first block found open at the end of the file went wrong: the
// brace of the last block opened inside it (the likely stray one: it took the
// closing brace meant for the outer block), or its own brace.
struct Unclosed {
    int line = 0;
};

// Reads one block whose opening brace has already been consumed. Only a { on the following line
// tells a child's name from a content line, so each line is held back one step: if the next line
// has a {, the held line names a child and the call recurses, otherwise it is stored as content.
ReadResult readBlock(LineSource& src, DataBlock* parent, std::unique_ptr<DataBlock>& rootOut,
                     const std::wstring& nameLine, int braceLine, Unclosed& unclosed) {
    std::wstring name = removeQuotes(nameLine);
    trim(name);
    auto owned = std::make_unique<DataBlock>(name);
    DataBlock* block = owned.get();
    // Attached before its lines are read, so a block cut short by the end of the file stays in the
    // tree with the lines stored so far.
    if (parent)
        parent->children.push_back(std::move(owned));
    else
        rootOut = std::move(owned);

    int lastChildBrace = 0;
    auto endOfFile = [&] {
        if (unclosed.line == 0)
            unclosed.line = lastChildBrace ? lastChildBrace : braceLine;
        return ReadResult::EndOfFile;
    };
    std::wstring line;
    if (!src.next(line))
        return endOfFile();
    for (;;) {
        // A } anywhere in the line closes the block; other text on that line is dropped.
        if (line.find(L'}') != std::wstring::npos)
            return ReadResult::Closed;
        std::wstring held = line;
        for (;;) {
            if (!src.next(line))
                return endOfFile();
            if (line.find(L'{') != std::wstring::npos) {
                lastChildBrace = src.currentLine();
                if (readBlock(src, block, rootOut, held, lastChildBrace, unclosed) == ReadResult::EndOfFile)
                    return endOfFile();
                if (!src.next(line))
                    return endOfFile();
                break;  // back to the closing check with the new line
            }
            // Stored before the check for }, because the held line still belongs to this block
            // when the new line closes it.
            block->lines.push_back(held);
            if (line.find(L'}') != std::wstring::npos)
                return ReadResult::Closed;
            held = line;
        }
    }
}

std::string tabs(int depth) {
    return std::string(depth > 0 ? depth : 0, '\t');
}

// %g keeps six significant digits, so 1234567 is written as 1.23457e+06 and reads back as 1234570.
std::string formatNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

// Files are read again on every state change (the key bindings) and by
// several owners: the player hears of each fault once a run, even after
// dismissing it.
void tellOnce(const std::wstring& text) {
    static std::mutex mutex;
    static std::set<std::wstring> told;
    {
        // The lock covers only the set; post runs after it is released.
        std::lock_guard<std::mutex> lock(mutex);
        if (!told.insert(text).second)
            return;
    }
    EngineGlobals::getInstance()->notices.post(text);
}

}  // namespace

bool DataFile::load(const std::wstring& path) {
    root.reset();
    syntaxErrorLine = 0;
    syntaxError.clear();
    std::string bytes;
    // The path is tried as given first, and resolveNoCase is only the fallback. If both fail, root
    // stays empty and no syntax error is set.
    if (!FileSystem::readFile(FileSystem::normalizeSlashes(toNarrow(path)), bytes)) {
        auto resolved = FileSystem::resolveNoCase(toNarrow(path));
        if (!resolved || !FileSystem::readFile(*resolved, bytes))
            return false;
    }
    const bool loaded = loadFromString(bytes);
    if (syntaxErrorLine > 0) {
        // Once, here: what is read from the damaged file may raise warnings
        // of its own, and this line says where they come from.
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning, L"%s, line %d: %s\n",
                                                         path.c_str(), syntaxErrorLine, syntaxError.c_str());
        if (noticeDamage)
            tellOnce(L"The data file " + path + L" has an error at line " + std::to_wstring(syntaxErrorLine) +
                     (loaded ? L": it is read as far as it goes." : L": it is not read, its defaults are used."));
    }
    return loaded;
}

// The result tells whether there is a root, not whether the text was sound: an unclosed block or
// text after the end returns true with syntaxErrorLine set.
bool DataFile::loadFromString(const std::string& utf8) {
    root.reset();
    syntaxErrorLine = 0;
    syntaxError.clear();
    LineSource src(utf8);
    std::wstring nameLine, braceLine;
    if (!src.next(nameLine)) {
        syntaxErrorLine = 1;
        syntaxError = L"the file holds no block (only blank and comment lines)";
        return false;
    }
    // Remembered now, because reading the brace line moves currentLine on, and the message must
    // point at the name.
    const int nameAt = src.currentLine();
    if (!src.next(braceLine) || braceLine.find(L'{') == std::wstring::npos) {
        syntaxErrorLine = nameAt;
        syntaxError = L"the block named here is not opened: the next line must hold \"{\" (and nothing after the name)";
        return false;
    }
    Unclosed unclosed;
    std::wstring after;
    if (readBlock(src, nullptr, root, nameLine, src.currentLine(), unclosed) == ReadResult::EndOfFile) {
        syntaxErrorLine = unclosed.line;
        syntaxError =
            L"the \"{\" here opens a block that is never closed (a stray \"{\" or a missing \"}\"); "
            L"what follows it is read into that block";
    } else if (src.next(after)) {
        syntaxErrorLine = src.currentLine();
        syntaxError =
            L"text after the file's block has ended (a missing \"{\" or a stray \"}\" above); it is "
            L"not read";
    }
    return root != nullptr;
}

void DataFile::writeBlockStart(std::ostream& out, const std::wstring& name) {
    out << "\r\n" << tabs(depth) << toNarrow(name) << "\r\n" << tabs(depth) << "{\r\n";
    ++depth;
}

void DataFile::writeNumber(std::ostream& out, const std::wstring& key, double value) {
    out << tabs(depth) << toNarrow(key) << " = " << formatNumber(value) << "\r\n";
}

void DataFile::writeString(std::ostream& out, const std::wstring& key, const std::wstring& value, bool quoted) {
    std::wstring safe = value;
    // The whole line must stay within one read line, or its tail would be
    // read as a line of its own.
    size_t used = static_cast<size_t>(depth > 0 ? depth : 0) + utf16Length(key) + (quoted ? 5 : 3);
    // The 5 stands for the space, =, space and two quotes. At depth 1 with the key "Name", used is
    // 1 + 4 + 5 = 10, which leaves 245 of 255 units.
    size_t room = used < kLineChars ? kLineChars - used : 0;
    if (sanitizeValue(safe, room)) {
        DebugOutput::getInstance()->printChannelPriorityA(
            eDebugChannelParsing, ePriorityWarning,
            "The value of \"%s\" held characters a data file cannot keep; they were left out.\n",
            toNarrow(key).c_str());
    }
    if (quoted)
        out << tabs(depth) << toNarrow(key) << " = \"" << toNarrow(safe) << "\"\r\n";
    else
        out << tabs(depth) << toNarrow(key) << " = " << toNarrow(safe) << "\r\n";
}

void DataFile::writeBlockEnd(std::ostream& out) {
    // Lowered first, so the } lines up with the { of its block.
    --depth;
    out << tabs(depth) << "}\r\n";
}

// Adds the UTF-8 signature itself, so utf8Text must come without one; LineSource skips it on
// reading.
bool DataFile::save(const std::wstring& path, const std::string& utf8Text) {
    return FileSystem::writeFileAtomic(FileSystem::normalizeSlashes(toNarrow(path)), "\xEF\xBB\xBF" + utf8Text);
}

// Removes what the reader would take for syntax, then shortens the value to maxUnits. Returns true
// if either step changed it.
bool DataFile::sanitizeValue(std::wstring& value, size_t maxUnits) {
    std::wstring out;
    out.reserve(value.size());
    for (wchar_t c : value) {
        if (c == L'"' || c == L'#' || c == L'{' || c == L'}' || c == L'\r' || c == L'\n' || c == L'<' || c == L'[')
            continue;
        // Two slashes would turn the line into a comment, so "a//b" becomes "a/b". Comparing with
        // out rather than the input also catches "/#/", where dropping the # would join the
        // slashes.
        if (c == L'/' && !out.empty() && out.back() == L'/')
            continue;
        out.push_back(c);
    }
    // Removes whole characters, so one that takes two units may leave the result a unit below the
    // limit.
    while (utf16Length(out) > maxUnits)
        out.pop_back();
    bool changed = out != value;
    value = std::move(out);
    return changed;
}
