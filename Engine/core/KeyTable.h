#pragma once
#include "core/DataBlock.h"
#include <cstddef>
#include <string>

// A data-file reader's plain keys in one table: each row names a key and the
// member its value fills. The reader converts the value once, as its block
// reads that kind of number, and hands it to assignByKey; a key whose value
// needs more than a store stays beside the table. (Settings files, which are
// also written back, use SettingsTable.)
template <class Owner, class T>
struct KeyRow {
    const wchar_t* key;
    T Owner::*member;
};

// The row that names the key, or null.
template <class Owner, class T, std::size_t N>
const KeyRow<Owner, T>* findRow(const KeyRow<Owner, T> (&rows)[N], const std::wstring& key) {
    for (const KeyRow<Owner, T>& row : rows)
        if (key == row.key)
            return &row;
    return nullptr;
}

// Stores the value in the member the key names; false when no row names it.
template <class Owner, class T, std::size_t N, class Value>
bool assignByKey(Owner& owner, const KeyRow<Owner, T> (&rows)[N], const std::wstring& key, const Value& value) {
    const KeyRow<Owner, T>* row = findRow(rows, key);
    if (row)
        owner.*row->member = static_cast<T>(value);
    return row != nullptr;
}

// Processes the block with its key-and-string lines handed to the reader's
// parseString and its key-and-number lines to its parseNumber.
template <class Reader>
void processKeys(DataBlock& block, Reader& reader) {
    block.stringCallback = [&reader](const std::wstring& k, const std::wstring& v) { reader.parseString(k, v); };
    block.numberCallback = [&reader](const std::wstring& k, double v) { reader.parseNumber(k, v); };
    block.process();
}
