/*
 * Splits entries into rows, drops the oldest beyond the capacity and stores the scroll position as
 * a distance from the newest row, so a view at the end needs no update.
 */
#include "Keepwatch/LogPane.h"

#include <algorithm>

// At least 1, so push() never leaves lines empty and its size() - 1 cannot wrap.
LogPane::LogPane(size_t capacity) : cap(std::max<size_t>(capacity, 1)) {}

void LogPane::push(std::wstring row) {
    if (!row.empty() && row.back() == L'\r')
        row.pop_back();
    lines.push_back(std::move(row));
    if (lines.size() > cap)
        lines.pop_front();
    // In a full pane of 100 rows, offset 5 becomes 6, and the climb stops at 99.
    if (offset > 0)
        offset = std::min(offset + 1, lines.size() - 1);
}

std::vector<std::wstring> LogPane::rowsOf(const std::wstring& entry) {
    std::vector<std::wstring> rows;
    size_t start = 0;
    for (;;) {
        size_t end = entry.find(L'\n', start);
        if (end == std::wstring::npos) {
            if (start < entry.size() || start == 0)
                rows.push_back(entry.substr(start));
            return rows;
        }
        rows.push_back(entry.substr(start, end - start));
        start = end + 1;
        if (start == entry.size())
            return rows;
    }
}

void LogPane::append(const std::wstring& entry) {
    for (std::wstring& row : rowsOf(entry))
        push(std::move(row));
}

void LogPane::clear() {
    lines.clear();
    offset = 0;
}

void LogPane::scrollUp(size_t rows) {
    if (lines.empty())
        return;
    offset = std::min(offset + rows, lines.size() - 1);
}

void LogPane::scrollDown(size_t rows) {
    // Compared first because an unsigned subtraction would wrap below zero.
    offset = rows >= offset ? 0 : offset - rows;
}
