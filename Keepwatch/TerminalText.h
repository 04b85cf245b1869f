#pragma once
#include <string>
#include <vector>

// Text for terminal cells. Player names, chat and log lines come from the
// network, so control characters never reach the terminal: a tab becomes a
// blank, any other control or unprintable character a '?'.
class TerminalText {
public:
    static wchar_t printable(wchar_t c);
    // Cells the character takes once made printable (0 for combining marks).
    static int cellWidth(wchar_t c);
    static int cellWidth(const std::wstring& text);
    // The printable form cut to at most `cells` cells (a wide character that
    // would straddle the edge is left out).
    static std::wstring fit(const std::wstring& text, int cells);
    // The printable form broken into rows of at most `cells` cells; an empty
    // text gives one empty row.
    static std::vector<std::wstring> wrap(const std::wstring& text, int cells);
};
