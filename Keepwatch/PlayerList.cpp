/*
 * Keeps the names in one sorted vector beside the index of the selected row. Adding and removing
 * shift that index, so the selection stays with the same player rather than the same position.
 * Sorting and matching fold case through the same function and so agree on which names are equal.
 */
#include "Keepwatch/PlayerList.h"

#include <algorithm>
#include <cwctype>

namespace {
wint_t fold(wchar_t c) {
    return std::towlower(static_cast<wint_t>(c));
}
}  // namespace

bool PlayerList::lessNoCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return fold(x) < fold(y); });
}

bool PlayerList::equalNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

void PlayerList::add(const std::wstring& name) {
    // The binary search depends on names staying sorted by lessNoCase, so rows must enter only
    // here.
    auto at = std::upper_bound(names.begin(), names.end(), name, lessNoCase);
    int row = static_cast<int>(at - names.begin());
    names.insert(at, name);
    // With row 2 selected, an insert at row 1 makes it 3; an unselected -1 is below every row and
    // stays.
    if (selection >= row)
        ++selection;
}

bool PlayerList::remove(const std::wstring& name) {
    // Two players whose names differ only in case: the one who left goes,
    // not whichever sorts first.
    auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        at = std::find_if(names.begin(), names.end(), [&](const std::wstring& n) { return equalNoCase(n, name); });
    if (at == names.end())
        return false;
    int row = static_cast<int>(at - names.begin());
    names.erase(at);
    // When the selected player leaves, nothing is selected, so a later command cannot hit the
    // neighbour that moved up.
    if (selection == row)
        selection = -1;
    else if (selection > row)
        --selection;
    return true;
}

void PlayerList::clear() {
    names.clear();
    selection = -1;
}

void PlayerList::select(int row) {
    selection = row >= 0 && row < static_cast<int>(names.size()) ? row : -1;
}

void PlayerList::moveSelection(int delta) {
    if (names.empty() || delta == 0)
        return;
    int last = static_cast<int>(names.size()) - 1;
    if (selection < 0) {
        selection = delta > 0 ? 0 : last;
        return;
    }
    selection = std::clamp(selection + delta, 0, last);
}

std::optional<std::wstring> PlayerList::selectedName() const {
    if (selection < 0)
        return std::nullopt;
    return names[static_cast<size_t>(selection)];
}
