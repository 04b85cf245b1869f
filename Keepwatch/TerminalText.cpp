/*
 * Makes text fit for terminal cells: printable replaces what cannot be shown, and measuring,
 * cutting and breaking all go through it, so widths match what is drawn.
 */
#include "Keepwatch/TerminalText.h"

#include <cwchar>

wchar_t TerminalText::printable(wchar_t c) {
    if (c == L'\t')
        return L' ';
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
        return L'?';
    // Unpaired surrogates and characters the locale cannot show.
    if ((c >= 0xd800 && c <= 0xdfff) || wcwidth(c) < 0)
        return L'?';
    return c;
}

int TerminalText::cellWidth(wchar_t c) {
    int w = wcwidth(printable(c));
    return w < 0 ? 1 : w;
}

int TerminalText::cellWidth(const std::wstring& text) {
    int total = 0;
    for (wchar_t c : text)
        total += cellWidth(c);
    return total;
}

std::wstring TerminalText::fit(const std::wstring& text, int cells) {
    std::wstring out;
    int used = 0;
    for (wchar_t c : text) {
        int w = cellWidth(c);
        // Stops at the first character that does not fit, even if a later one would; a zero-width
        // mark still joins a full row.
        if (used + w > cells)
            break;
        out += printable(c);
        used += w;
    }
    return out;
}

// Rows break by cells, not at words: "abcde" at 2 gives "ab", "cd", "e". Below 1 cell the text is
// dropped and one empty row comes back.
std::vector<std::wstring> TerminalText::wrap(const std::wstring& text, int cells) {
    std::vector<std::wstring> rows(1);
    if (cells < 1)
        return rows;
    int used = 0;
    for (wchar_t c : text) {
        int w = cellWidth(c);
        // A character wider than the whole row still gets a row of its own.
        if (used + w > cells && used > 0) {
            rows.emplace_back();
            used = 0;
        }
        rows.back() += printable(c);
        used += w;
    }
    return rows;
}
