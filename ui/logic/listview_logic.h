// What the program's list view and its flat header decide: sorting rows by
// a column's text, the sort state of header clicks, the colours of the
// active and selected rows, and the geometry of the header's text and sort
// arrow.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/wx/winconst.h"

// Rows as the sort sees them.
class IListRows {
public:
    virtual ~IListRows() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual CString Text(int row, int column) const = 0;
    // Exchanges everything two rows hold: texts, image, data and state.
    virtual void SwapRows(int a, int b) = 0;
};

// Quicksort of rows low..high (high -1: the last row) by the text in one
// column, compared character by character (numbers as text).  Rows with
// equal texts are not swapped.  FALSE for a column past the last one or an
// empty range.
BOOL SortByColumnText(IListRows& rows, int column, BOOL ascending, int low, int high);

// The list's sort state as header clicks change it.
struct ListSortState {
    int sortColumn = -1;
    BOOL ascending = TRUE;
};
struct HeaderClickOutcome {
    bool sortRows = false;       // sort by (column, ascending)
    int column = -1;
    BOOL ascending = TRUE;
    bool headerGetsDirection = false;  // the header is told the direction too
};
// A left click on a column: the same column flips the direction, another
// one sorts ascending.  Rows move only with sorting enabled.
HeaderClickOutcome OnHeaderClick(ListSortState& state, int column, bool sortEnabled);

// Each of red, green and blue moved by step, within 0..255.
COLORREF LightenColor(COLORREF c, int step);
COLORREF DarkenColor(COLORREF c, int step);

struct RowColors {
    bool custom = false;  // false: the list's own colours
    COLORREF text = 0;
    COLORREF back = 0;
};
// The active row's colours, unless the row is selected: the selection's
// colours win.
RowColors ListRowColors(int row, bool selected, int activeRow, COLORREF activeBack, COLORREF activeText,
                        COLORREF selBack, COLORREF selText);

// The header's text rectangle for an item: moved while pressed, narrowed
// for the sort arrow and by the margin unit on both sides.
RECT HeaderTextRect(const RECT& item, bool pressed, bool arrowHere, int unit);
// DrawText flags of an item format (HDF_CENTER, HDF_RIGHT, else left).
UINT HeaderTextFlags(int fmt);

// The sort arrow's two lines (highlight and shadow), as point runs.
struct ArrowLines {
    std::vector<POINT> highlight;
    std::vector<POINT> shadow;
};
ArrowLines HeaderArrow(const RECT& item, int unit, bool ascending);
