#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The server window's log: rows of text with a capped scroll-back (the
// oldest rows go first) and a view that follows the end unless the operator
// has scrolled back.
class LogPane {
public:
    static constexpr size_t kDefaultCapacity = 10000;

    explicit LogPane(size_t capacity = kDefaultCapacity);

    // One logged entry starts a new row; each line end inside it starts
    // another, the final one only ends the entry ("a\n" is one row, "\n\n"
    // two empty rows).
    void append(const std::wstring& entry);
    void clear();
    // The rows an entry makes, as append() adds them.
    static std::vector<std::wstring> rowsOf(const std::wstring& entry);

    const std::deque<std::wstring>& rows() const { return lines; }
    size_t size() const { return lines.size(); }
    size_t capacity() const { return cap; }

    // Rows below the view; 0 shows the end. New rows keep a scrolled-back
    // view where it is.
    size_t scrollOffset() const { return offset; }
    void scrollUp(size_t rows);
    void scrollDown(size_t rows);
    void scrollToEnd() { offset = 0; }

private:
    void push(std::wstring row);

    size_t cap;
    size_t offset = 0;
    std::deque<std::wstring> lines;
};
