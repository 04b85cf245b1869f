#pragma once
#include <optional>
#include <string>
#include <vector>

// The connected players as the window lists them: rows sorted without
// regard to case, at most one selected.
class PlayerList {
public:
    // Inserted after any rows that compare equal, so the order is stable.
    void add(const std::wstring& name);
    // Removes the row of exactly this name, else the first that equals it
    // without regard to case; false when none does.
    bool remove(const std::wstring& name);
    void clear();

    const std::vector<std::wstring>& rows() const { return names; }
    bool empty() const { return names.empty(); }

    // -1: nothing selected.
    int selected() const { return selection; }
    void select(int row);
    // Moves the selection by delta rows, held to the list; from no selection
    // a move down selects the first row and a move up the last.
    void moveSelection(int delta);
    std::optional<std::wstring> selectedName() const;

    static bool lessNoCase(const std::wstring& a, const std::wstring& b);
    static bool equalNoCase(const std::wstring& a, const std::wstring& b);

private:
    std::vector<std::wstring> names;
    int selection = -1;
};
