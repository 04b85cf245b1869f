#include "network/server/CommandLine.h"
#include "core/StringUtils.h"
#include <cwctype>

namespace Pallidor::Server {

namespace {
bool isWordBreak(wchar_t c) {
    return c == L' ' || c == L'\n';
}

// Next word from pos: leading breaks skipped, the word ends at the next break
// (which is consumed, as a tokenizer that overwrites it would).
bool nextWord(const std::wstring& s, size_t& pos, std::wstring& word) {
    while (pos < s.size() && isWordBreak(s[pos]))
        ++pos;
    if (pos >= s.size())
        return false;
    size_t end = pos;
    while (end < s.size() && !isWordBreak(s[end]))
        ++end;
    word = s.substr(pos, end - pos);
    pos = end < s.size() ? end + 1 : end;
    return true;
}

// The rest of a quoted argument: leading quotes and newlines skipped, then
// the text up to the next quote or newline (consumed).
bool quotedRest(const std::wstring& s, size_t& pos, std::wstring& rest) {
    while (pos < s.size() && (s[pos] == L'"' || s[pos] == L'\n'))
        ++pos;
    if (pos >= s.size())
        return false;
    size_t end = pos;
    while (end < s.size() && s[end] != L'"' && s[end] != L'\n')
        ++end;
    rest = s.substr(pos, end - pos);
    pos = end < s.size() ? end + 1 : end;
    return true;
}
}

bool CommandLine::parse(const std::wstring& text) {
    command.clear();
    arguments.clear();
    if (utf16Length(text) >= kMaxUnits)
        return false;
    // The line stops at an embedded terminator, as a C string would.
    std::wstring line = text.substr(0, text.find(L'\0'));

    size_t pos = 0;
    if (!nextWord(line, pos, command))
        return false;
    for (wchar_t& c : command)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));

    std::wstring word;
    while (nextWord(line, pos, word)) {
        if (word.find(L'"') != std::wstring::npos && word.back() != L'"') {
            std::wstring rest;
            if (quotedRest(line, pos, rest))
                word += L" " + rest + L"\"";
        }
        std::wstring cleaned;
        for (wchar_t c : word)
            if (c != L'"')
                cleaned += c;
        arguments.push_back(cleaned);
    }
    return true;
}

}
