#include "Keepwatch/LogPane.h"
#include "Keepwatch/PlayerList.h"
#include "Keepwatch/TerminalText.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {
std::vector<std::wstring> rowsOf(const LogPane& pane) {
    return {pane.rows().begin(), pane.rows().end()};
}
using Rows = std::vector<std::wstring>;
}  // namespace

TEST(LogPane, EntriesBecomeRows) {
    struct Case {
        std::wstring entry;
        Rows rows;
    } cases[] = {
        {L"Server started\n", {L"Server started"}},
        {L"no line end", {L"no line end"}},
        {L"\n\n", {L"", L""}},
        {L"", {L""}},
        {L"one\r\ntwo\n", {L"one", L"two"}},
        {L"a\n\nb", {L"a", L"", L"b"}},
    };
    for (const Case& c : cases) {
        LogPane pane;
        pane.append(c.entry);
        EXPECT_EQ(rowsOf(pane), c.rows) << "entry of " << c.entry.size() << " characters";
    }
}

TEST(LogPane, CapDropsTheOldestAndAScrolledViewStaysPut) {
    LogPane pane(4);
    for (int i = 0; i < 6; ++i)
        pane.append(std::to_wstring(i) + L"\n");
    EXPECT_EQ(rowsOf(pane), (Rows{L"2", L"3", L"4", L"5"}));

    // Following the end: new rows do not move the offset.
    pane.append(L"6");
    EXPECT_EQ(pane.scrollOffset(), 0u);
    // Scrolled back, the same rows stay in view as more arrive, up to the cap.
    pane.scrollUp(1);
    pane.append(L"7");
    EXPECT_EQ(pane.scrollOffset(), 2u);
    EXPECT_EQ(pane.rows()[pane.size() - 1 - pane.scrollOffset()], L"5");
    pane.scrollUp(100);
    EXPECT_EQ(pane.scrollOffset(), 3u);
    pane.append(L"8");
    EXPECT_EQ(pane.scrollOffset(), 3u);
    pane.scrollDown(2);
    EXPECT_EQ(pane.scrollOffset(), 1u);
    pane.scrollDown(5);
    EXPECT_EQ(pane.scrollOffset(), 0u);
    pane.clear();
    pane.scrollUp(3);
    EXPECT_EQ(pane.scrollOffset(), 0u);
}

TEST(PlayerList, SortedWithoutCaseAndRemovalFindsTheRightRow) {
    PlayerList list;
    for (const wchar_t* name : {L"carol", L"Bob", L"alice", L"bob", L"Dave"})
        list.add(name);
    EXPECT_EQ(list.rows(), (Rows{L"alice", L"Bob", L"bob", L"carol", L"Dave"}));

    // The exact name goes first, even when a case variant sorts before it.
    EXPECT_TRUE(list.remove(L"bob"));
    EXPECT_EQ(list.rows(), (Rows{L"alice", L"Bob", L"carol", L"Dave"}));
    // Otherwise the first row equal without case.
    EXPECT_TRUE(list.remove(L"DAVE"));
    EXPECT_FALSE(list.remove(L"Eve"));
    EXPECT_FALSE(list.remove(L"caro"));
    EXPECT_EQ(list.rows(), (Rows{L"alice", L"Bob", L"carol"}));
}

TEST(PlayerList, SelectionFollowsItsRow) {
    PlayerList list;
    EXPECT_FALSE(list.selectedName());
    list.moveSelection(1);
    EXPECT_EQ(list.selected(), -1);

    list.add(L"mike");
    list.add(L"zed");
    list.moveSelection(-1);  // from nothing, up selects the last row
    EXPECT_EQ(list.selectedName(), L"zed");
    list.add(L"anna");  // sorts above: the selection stays on "zed"
    EXPECT_EQ(list.selectedName(), L"zed");
    list.remove(L"anna");
    EXPECT_EQ(list.selectedName(), L"zed");
    list.moveSelection(-5);
    EXPECT_EQ(list.selectedName(), L"mike");
    list.moveSelection(5);
    EXPECT_EQ(list.selectedName(), L"zed");
    // The selected player leaves: nothing is selected, so Kick does nothing.
    list.remove(L"zed");
    EXPECT_FALSE(list.selectedName());
    list.select(7);
    EXPECT_EQ(list.selected(), -1);
    list.moveSelection(1);
    EXPECT_EQ(list.selectedName(), L"mike");
}

TEST(TerminalText, ControlCharactersNeverReachTheTerminal) {
    // An escape sequence in a player name must not drive the terminal.
    EXPECT_EQ(TerminalText::fit(L"\x1b[2Jevil\tname\x7f\x9b", 40), L"?[2Jevil name??");
    EXPECT_EQ(TerminalText::wrap(L"bell\a", 40), (Rows{L"bell?"}));
}

TEST(TerminalText, FitAndWrapCountCells) {
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        std::wstring text;
        int cells;
        std::wstring fitted;
        Rows wrapped;
    } cases[] = {
        {L"abcdef", 4, L"abcd", {L"abcd", L"ef"}},
        {L"", 4, L"", {L""}},
        {L"abcd", 4, L"abcd", {L"abcd"}},
        // Two-cell characters never straddle the edge.
        {L"ab\u4e16\u754c", 3, L"ab", {L"ab", L"\u4e16", L"\u754c"}},
        {L"\u4e16x", 1, L"", {L"\u4e16", L"x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalText::fit(c.text, c.cells), c.fitted);
        EXPECT_EQ(TerminalText::wrap(c.text, c.cells), c.wrapped);
    }
    std::setlocale(LC_ALL, "C");
}
