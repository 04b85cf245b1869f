/*
 * Turns the raw lines of a block into typed callback calls. process cuts each line into key and
 * value, and the characters in the value choose the callback: < for three numbers, [ for four, a
 * quote for text, otherwise one number. A line without = goes whole to lineCallback. A callback
 * that is not bound is skipped.
 */
#include "core/DataBlock.h"
#include "core/StringUtils.h"

#include <cwchar>

namespace {

// Decimal conversion with the C library's rules: leading white space
// skipped, stops at the first character that cannot continue a number.
double toNumber(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    double v = std::wcstod(begin, &end);
    // Text without a leading number gives 0: "12abc" is 12, "abc" is 0.
    return end == begin ? 0.0 : v;
}

// Splits like strtok: any run of separators ends a piece, empty pieces vanish.
std::vector<std::wstring> splitPieces(const std::wstring& text, const wchar_t* separators, size_t maxPieces) {
    std::vector<std::wstring> pieces;
    std::wstring current;
    for (wchar_t c : text) {
        // wcschr also matches the terminator, so a null character in the text counts as a
        // separator.
        if (std::wcschr(separators, c)) {
            if (!current.empty()) {
                pieces.push_back(current);
                current.clear();
                // This limit keeps the callers' loops inside their arrays of three and four
                // floats.
                if (pieces.size() == maxPieces)
                    return pieces;
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty() && pieces.size() < maxPieces)
        pieces.push_back(current);
    return pieces;
}

// Only this many characters of a vector value are read; a number beyond them is lost.
constexpr size_t kVectorChars = 63;

}  // namespace

DataBlock* DataBlock::findChild(const std::wstring& childName) const {
    for (const auto& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}

void DataBlock::process() {
    for (const std::wstring& raw : lines) {
        std::wstring line = raw;
        size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) {
            std::wstring bare = removeQuotes(line);
            trim(bare);
            if (lineCallback)
                lineCallback(bare);
            continue;
        }
        // A tab or = ends the key, but a space does not: "\tMax Size = 5" gives the key "Max Size"
        // and the value "5".
        size_t keyStart = line.find_first_not_of(L"\t=");
        std::wstring key, value;
        if (keyStart != std::wstring::npos) {
            size_t keyEnd = line.find_first_of(L"\t=", keyStart);
            if (keyEnd == std::wstring::npos) {
                key = line.substr(keyStart);
            } else {
                key = line.substr(keyStart, keyEnd - keyStart);
                value = line.substr(keyEnd + 1);
            }
        }
        key = removeQuotes(key);
        trim(key);
        trim(value);

        // The order of these tests matters: a < or [ makes the value a vector even inside quotes.
        if (value.find(L'<') != std::wstring::npos) {
            auto p = splitPieces(value.substr(0, kVectorChars), L"<>, \t", 3);
            // Missing components stay 0, so "<1, 2>" arrives as 1, 2, 0.
            float v[3] = {0, 0, 0};
            for (size_t i = 0; i < p.size(); ++i)
                v[i] = static_cast<float>(toNumber(p[i]));
            if (vec3Callback)
                vec3Callback(key, v[0], v[1], v[2]);
        } else if (value.find(L'[') != std::wstring::npos) {
            auto p = splitPieces(value.substr(0, kVectorChars), L"[], \t", 4);
            float v[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < p.size(); ++i)
                v[i] = static_cast<float>(toNumber(p[i]));
            if (vec4Callback)
                vec4Callback(key, v[0], v[1], v[2], v[3]);
        } else if (value.find(L'"') != std::wstring::npos) {
            std::wstring s = removeQuotes(value);
            trim(s);
            if (stringCallback)
                stringCallback(key, s);
        } else {
            if (numberCallback)
                numberCallback(key, toNumber(value));
        }
    }
}
