#pragma once
#include "core/DataBlock.h"
#include <memory>
#include <ostream>
#include <string>

// Reader and writer of one block-structured UTF-8 text file.
//
// Writing: the owner writes into a std::ostream (usually an ostringstream)
// with the write* primitives, then commits the text with save(), which puts
// the UTF-8 signature first and replaces the file atomically.
class DataFile {
public:
    static constexpr size_t kLineChars = 255;

    bool load(const std::wstring& path);
    // Parses text already in memory (signature optional); same rules as load.
    bool loadFromString(const std::string& utf8);

    void writeBlockStart(std::ostream& out, const std::wstring& name);
    void writeNumber(std::ostream& out, const std::wstring& key, double value);
    void writeString(std::ostream& out, const std::wstring& key, const std::wstring& value, bool quoted = true);
    void writeBlockEnd(std::ostream& out);
    // Writes the signature and the text to the file through a temporary file.
    static bool save(const std::wstring& path, const std::string& utf8Text);

    // A string value the reader would not give back as written (quotes,
    // "#", "//", braces, line breaks, "<" or "[") has those characters
    // dropped on writing, and is cut to maxUnits UTF-16 units so the line is
    // not split on reading; true when the value had to be changed.
    static bool sanitizeValue(std::wstring& value, size_t maxUnits = static_cast<size_t>(-1));

    std::unique_ptr<DataBlock> root;
    int depth = 0;
    // Where the last text read stops being readable as written (0: it reads
    // whole), and why: braces that do not match (the text is still read as
    // far as it goes) or no block where one must begin (no root). load()
    // logs it, and tells the player of it once a run (PlayerNotices).
    int syntaxErrorLine = 0;
    std::wstring syntaxError;
    // Cleared by an owner that tells the player of a damaged file itself,
    // with what it did about it.
    bool noticeDamage = true;
};
