// The list view's sort, its header-click state and its colour maths.
#include <gtest/gtest.h>

#include <vector>

#include "ui/logic/listview_logic.h"

namespace {

// Rows of texts; every swap is counted and carries a row's identity along.
class Rows : public IListRows {
public:
    // Each row's id starts as its first index; SwapRows moves the id with the texts, so Ids()
    // shows where each first row ended up, and swaps counts every swap the sort asks for.
    Rows(int columns, std::vector<std::vector<CString>> rows) : m_columns(columns), m_rows(std::move(rows)) {
        for (size_t i = 0; i < m_rows.size(); ++i) m_ids.push_back(static_cast<int>(i));
    }
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const override { return m_columns; }
    CString Text(int r, int c) const override { return m_rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
    void SwapRows(int a, int b) override {
        std::swap(m_rows[static_cast<size_t>(a)], m_rows[static_cast<size_t>(b)]);
        std::swap(m_ids[static_cast<size_t>(a)], m_ids[static_cast<size_t>(b)]);
        ++swaps;
    }
    std::vector<CString> Column(int c) const {
        std::vector<CString> out;
        for (auto& r : m_rows) out.push_back(r[static_cast<size_t>(c)]);
        return out;
    }
    std::vector<int> Ids() const { return m_ids; }
    int swaps = 0;

private:
    int m_columns;
    std::vector<std::vector<CString>> m_rows;
    std::vector<int> m_ids;
};

// Five rows of name and size; "b.mp3" and "B.mp3" differ only in case and share the size "10", so
// both the case rule and equal keys are exercised.
Rows Files() {
    return Rows(2, {{L"b.mp3", L"10"}, {L"a.mp3", L"9"}, {L"d.wav", L"100"}, {L"c.ogg", L"2"}, {L"B.mp3", L"10"}});
}

// With range 0 to -1 the whole list is sorted by plain text, so "10" < "100" < "2" < "9" character
// by character, and descending gives the reverse.
TEST(ListSort, AscendingAndDescendingByTextWithNumbersAsText) {
    Rows r = Files();
    EXPECT_TRUE(SortByColumnText(r, 1, TRUE, 0, -1));
    EXPECT_EQ(r.Column(1), (std::vector<CString>{L"10", L"10", L"100", L"2", L"9"}));
    EXPECT_TRUE(SortByColumnText(r, 1, FALSE, 0, -1));
    EXPECT_EQ(r.Column(1), (std::vector<CString>{L"9", L"2", L"100", L"10", L"10"}));
    // Case-sensitive: capitals come first.
    EXPECT_TRUE(SortByColumnText(r, 0, TRUE, 0, -1));
    // 'B' has a lower character code than 'a', which puts "B.mp3" first.
    EXPECT_EQ(r.Column(0), (std::vector<CString>{L"B.mp3", L"a.mp3", L"b.mp3", L"c.ogg", L"d.wav"}));
    // Rows moved whole.
    EXPECT_EQ(r.Column(1), (std::vector<CString>{L"10", L"9", L"10", L"2", L"100"}));
}

// Column 2 of two columns and column -1 are refused, as are the range 3 to 3, a one-row list and
// an empty list; none of these calls may swap a row.
TEST(ListSort, RefusesBadColumnsAndEmptyRanges) {
    Rows r = Files();
    EXPECT_FALSE(SortByColumnText(r, 2, TRUE, 0, -1));
    EXPECT_FALSE(SortByColumnText(r, -1, TRUE, 0, -1));
    EXPECT_FALSE(SortByColumnText(r, 0, TRUE, 3, 3));
    Rows one(1, {{L"x"}});
    EXPECT_FALSE(SortByColumnText(one, 0, TRUE, 0, -1));
    Rows none(1, {});
    EXPECT_FALSE(SortByColumnText(none, 0, TRUE, 0, -1));
    EXPECT_EQ(r.swaps, 0);
}

// Equal keys are never swapped, so four identical rows cost zero swaps, and rows already in order
// keep their first ids 0 to 4.
TEST(ListSort, EqualTextsAreNeverSwappedAndSortedRowsStay) {
    Rows same(1, {{L"x"}, {L"x"}, {L"x"}, {L"x"}});
    SortByColumnText(same, 0, TRUE, 0, -1);
    EXPECT_EQ(same.swaps, 0);
    Rows sorted(1, {{L"a"}, {L"b"}, {L"c"}, {L"d"}, {L"e"}});
    SortByColumnText(sorted, 0, TRUE, 0, -1);
    EXPECT_EQ(sorted.Ids(), (std::vector<int>{0, 1, 2, 3, 4}));
}

// 300 rows of numbers 0 to 999 from a linear congruential step with a fixed seed, so many keys
// repeat; adjacent pairs are then checked with CString::compare, ascending and then descending.
TEST(ListSort, ManyRowsEndSorted) {
    std::vector<std::vector<CString>> rows;
    unsigned v = 12345;
    for (int i = 0; i < 300; ++i) {
        v = v * 1103515245u + 12345u;
        CString s;
        s.Format(L"%u", (v >> 8) % 1000);
        rows.push_back({s});
    }
    Rows r(1, rows);
    SortByColumnText(r, 0, TRUE, 0, -1);
    auto col = r.Column(0);
    for (size_t i = 1; i < col.size(); ++i) EXPECT_LE(col[i - 1].compare(col[i]), 0);
    SortByColumnText(r, 0, FALSE, 0, -1);
    col = r.Column(0);
    for (size_t i = 1; i < col.size(); ++i) EXPECT_GE(col[i - 1].compare(col[i]), 0);
}

// ListSortState keeps the last column and direction: a first click on a column sorts ascending,
// each further click on it flips, and a click on another column starts ascending even when the
// last was descending.
TEST(ListHeaderClick, SameColumnFlipsOtherColumnStartsAscending) {
    ListSortState s;
    HeaderClickOutcome o = OnHeaderClick(s, 1, true);
    EXPECT_TRUE(o.sortRows);
    EXPECT_EQ(o.column, 1);
    EXPECT_TRUE(o.ascending);
    o = OnHeaderClick(s, 1, true);
    EXPECT_FALSE(o.ascending);
    o = OnHeaderClick(s, 1, true);
    EXPECT_TRUE(o.ascending);
    OnHeaderClick(s, 1, true);  // descending now
    o = OnHeaderClick(s, 2, true);
    EXPECT_EQ(o.column, 2);
    EXPECT_TRUE(o.ascending);
}

// With sorting off no row moves and the header shows no arrow, yet the clicked column is still
// recorded in sortColumn.
TEST(ListHeaderClick, WithoutSortingNoRowMovesAndNoArrowDirection) {
    ListSortState s;
    HeaderClickOutcome o = OnHeaderClick(s, 0, false);
    EXPECT_FALSE(o.sortRows);
    EXPECT_FALSE(o.headerGetsDirection);
    EXPECT_EQ(s.sortColumn, 0);
}

// Lighten adds and Darken subtracts the amount on each channel, clamped to 0..255: 240 + 30 stops
// at 255 and 10 - 30 at 0.
TEST(ListColors, LightenAndDarkenStayInRange) {
    EXPECT_EQ(LightenColor(RGB(10, 240, 100), 30), RGB(40, 255, 130));
    EXPECT_EQ(DarkenColor(RGB(10, 240, 100), 30), RGB(0, 210, 70));
    EXPECT_EQ(LightenColor(RGB(255, 255, 255), 30), RGB(255, 255, 255));
    EXPECT_EQ(DarkenColor(RGB(0, 0, 0), 30), RGB(0, 0, 0));
}

// Row 3 is the active row: alone it gets the active colours, when also selected the selection
// colours win, another unselected row gets no custom colours, and an active row of -1 matches no
// row.
TEST(ListColors, SelectionWinsOverTheActiveRow) {
    const COLORREF ab = RGB(200, 0, 200), at = RGB(255, 255, 255), sb = RGB(1, 2, 3), st = RGB(4, 5, 6);
    RowColors active = ListRowColors(3, false, 3, ab, at, sb, st);
    EXPECT_TRUE(active.custom);
    EXPECT_EQ(active.back, ab);
    EXPECT_EQ(active.text, at);
    RowColors both = ListRowColors(3, true, 3, ab, at, sb, st);
    EXPECT_EQ(both.back, sb);
    EXPECT_EQ(both.text, st);
    EXPECT_FALSE(ListRowColors(2, false, 3, ab, at, sb, st).custom);
    EXPECT_FALSE(ListRowColors(0, false, -1, ab, at, sb, st).custom);
}

// With both flags false the text rect is the item inset by 6 on each side, 106 to 194; with both
// true it starts one pixel further right, its top is 2, and it gives up another 18, three times
// the 6, at the right, so right = 201 - 18 - 6 = 177.
TEST(ListHeaderGeometry, TextRectAndArrow) {
    RECT item{100, 0, 200, 20};
    RECT plain = HeaderTextRect(item, false, false, 6);
    EXPECT_EQ(plain.left, 106);
    EXPECT_EQ(plain.right, 194);
    RECT pressed = HeaderTextRect(item, true, true, 6);
    EXPECT_EQ(pressed.left, 107);
    EXPECT_EQ(pressed.right, 201 - 18 - 6);
    EXPECT_EQ(pressed.top, 2);
    // HeaderTextFlags turns HDF_CENTER and HDF_RIGHT into DT_CENTER and DT_RIGHT, and left-aligned
    // text gets DT_END_ELLIPSIS.
    EXPECT_EQ(HeaderTextFlags(HDF_CENTER) & (DT_CENTER | DT_RIGHT), DT_CENTER);
    EXPECT_EQ(HeaderTextFlags(HDF_RIGHT) & (DT_CENTER | DT_RIGHT), DT_RIGHT);
    EXPECT_TRUE(HeaderTextFlags(HDF_LEFT) & DT_END_ELLIPSIS);

    // HeaderArrow works from the unit u = 6, the item's right edge r = 200 and its bottom b = 20;
    // the trailing comments give each point, for instance r - 5u/2 - 2 = 200 - 15 - 2 = 183.
    ArrowLines up = HeaderArrow(item, 6, true);
    ASSERT_EQ(up.highlight.size(), 3u);
    EXPECT_EQ(up.highlight[0].x, 188);  // r - 2u
    EXPECT_EQ(up.highlight[0].y, 5);    // u - 1
    EXPECT_EQ(up.highlight[1].x, 191);  // r - 3u/2
    EXPECT_EQ(up.highlight[1].y, 14);   // b - u
    EXPECT_EQ(up.highlight[2].x, 183);  // r - 5u/2 - 2
    ArrowLines down = HeaderArrow(item, 6, false);
    ASSERT_EQ(down.shadow.size(), 3u);
    EXPECT_EQ(down.shadow[0].x, 187);  // r - 2u - 1
    EXPECT_EQ(down.shadow[0].y, 14);   // b - u
    // The apex of an up arrow is at the top, of a down arrow at the bottom.
    EXPECT_LT(up.highlight[0].y, up.highlight[1].y);
    EXPECT_GT(down.highlight[1].y, down.highlight[0].y);
}

}  // namespace
