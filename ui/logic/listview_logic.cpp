/*
 * Sorts list rows in place through IListRows with a recursive two-index quicksort, so every swap
 * moves whole rows. Also tracks how header clicks change the sort state, and computes row colours
 * and the flat header's text rectangle, text flags and arrow points.
 */
#include "ui/logic/listview_logic.h"

#include <cwchar>

namespace {

// Plain character order, case-sensitive (the C library's wide string
// comparison).
int Compare(const CString& a, const CString& b) { return std::wcscmp(a.c_str(), b.c_str()); }

}  // namespace

BOOL SortByColumnText(IListRows& rows, int column, BOOL ascending, int low, int high) {
    if (column < 0 || column >= rows.ColumnCount()) return FALSE;
    // With 0 rows, high becomes -1; with 1 row, it becomes 0. Both then return FALSE below.
    if (high == -1) high = rows.RowCount() - 1;
    if (low >= high) return FALSE;
    int i = low, j = high;
    // The pivot text is copied, so later swaps do not change it.
    CString pivot = rows.Text((low + high) / 2, column);
    while (j >= i) {
        if (ascending) {
            while (i < high && Compare(rows.Text(i, column), pivot) < 0) ++i;
            while (j > low && Compare(rows.Text(j, column), pivot) > 0) --j;
        } else {
            while (i < high && Compare(rows.Text(i, column), pivot) > 0) ++i;
            while (j > low && Compare(rows.Text(j, column), pivot) < 0) --j;
        }
        if (j >= i) {
            // Equal texts are not swapped, but both indices still advance past them.
            if (Compare(rows.Text(i, column), rows.Text(j, column)) != 0) rows.SwapRows(i, j);
            ++i;
            --j;
        }
    }
    // Each part is sorted recursively; the parts' return values are not used.
    if (low < j) SortByColumnText(rows, column, ascending, low, j);
    if (i < high) SortByColumnText(rows, column, ascending, i, high);
    return TRUE;
}

HeaderClickOutcome OnHeaderClick(ListSortState& state, int column, bool sortEnabled) {
    // Changing column restarts ascending; the same column toggles.
    if (column != state.sortColumn)
        state.ascending = TRUE;
    else
        state.ascending = state.ascending ? FALSE : TRUE;
    state.sortColumn = column;
    HeaderClickOutcome out;
    out.column = column;
    out.ascending = state.ascending;
    // The state changes even with sorting disabled, so a later click toggles from it.
    out.sortRows = sortEnabled;
    out.headerGetsDirection = sortEnabled;
    return out;
}

COLORREF LightenColor(COLORREF c, int step) {
    auto up = [step](int v) { return v + step > 255 ? 255 : v + step; };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF DarkenColor(COLORREF c, int step) {
    auto down = [step](int v) { return v - step < 0 ? 0 : v - step; };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

RowColors ListRowColors(int row, bool selected, int activeRow, COLORREF activeBack, COLORREF activeText,
                        COLORREF selBack, COLORREF selText) {
    RowColors c;
    // The row >= 0 test keeps an activeRow of -1 (no active row) from matching a row of -1.
    if (row == activeRow && row >= 0) {
        c.custom = true;
        c.back = activeBack;
        c.text = activeText;
    }
    // This runs last, so a selected active row takes the selection's colours.
    if (selected) {
        c.custom = true;
        c.back = selBack;
        c.text = selText;
    }
    return c;
}

RECT HeaderTextRect(const RECT& item, bool pressed, bool arrowHere, int unit) {
    RECT r = item;
    if (pressed) {
        r.left += 1;
        r.right += 1;
        r.top += 2;
        r.bottom += 2;
    }
    // Three units are reserved for the arrow before the one-unit margins.
    if (arrowHere) r.right -= 3 * unit;
    r.left += unit;
    r.right -= unit;
    return r;
}

UINT HeaderTextFlags(int fmt) {
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    int j = fmt & HDF_JUSTIFYMASK;
    if (j == HDF_CENTER)
        f |= DT_CENTER;
    else if (j == HDF_RIGHT)
        f |= DT_RIGHT;
    else
        f |= DT_LEFT;
    return f;
}

ArrowLines HeaderArrow(const RECT& item, int u, bool ascending) {
    const LONG r = item.right, b = item.bottom;
    ArrowLines a;
    if (ascending) {
        // Example with right 100, bottom 20 and unit 4: the highlight runs (92,3), (94,16),
        // (88,16). Halves are integer-divided, so 3u/2 is 6.
        a.highlight = {POINT{r - 2 * u, u - 1}, POINT{r - 3 * u / 2, b - u}, POINT{r - 5 * u / 2 - 2, b - u}};
        a.shadow = {POINT{r - 5 * u / 2 - 1, b - u - 1}, POINT{r - 2 * u, u - 2}};
    } else {
        a.highlight = {POINT{r - 3 * u / 2, u - 1}, POINT{r - 2 * u - 1, b - u + 1}};
        a.shadow = {POINT{r - 2 * u - 1, b - u}, POINT{r - 5 * u / 2 - 1, u - 1}, POINT{r - 3 * u / 2, u - 1}};
    }
    return a;
}
