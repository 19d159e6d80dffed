/*
 * Gives list controls a flat, owner-drawn column header with a sort arrow, plus a highlighted
 * active row. CAdListCtrl attaches a CAdFlatHeaderCtrl to the list's header window when one
 * exists. It reapplies the active row's colours to ordinary lists, while owner-data lists ask
 * OwnerDataRowColors as they draw. Sorting works either on the external IListRows source or on the
 * list's own rows through the WxRows adapter. A column click goes through OnHeaderClick with
 * m_sort, and the header is then told the column and direction so its arrow follows.
 */
#include "ui/controls/AdListCtrl.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "platform/wx/gdi.h"

// ---------------------------------------------------------------------
// CAdFlatHeaderCtrl

CAdFlatHeaderCtrl::CAdFlatHeaderCtrl() = default;

CAdFlatHeaderCtrl::~CAdFlatHeaderCtrl() { DetachHandle(); }

// A fresh copy of the font is kept for bold drawing. m_bReady is set only here, and OnDraw draws
// the flat border only once it is set.
void CAdFlatHeaderCtrl::SetHeaderFont(BOOL bold) {
    // The message font of the desktop; there is always one here.
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // When no usable font comes back, nothing changes, including m_bReady.
    if (!f.IsOk()) return;
    f.SetNumericWeight(bold ? FW_BOLD : FW_NORMAL);
    m_font = std::make_unique<wxFont>(f);
    if (GetWxWindow()) {
        GetWxWindow()->SetFont(f);
        GetWxWindow()->Refresh();
    }
    m_bBold = bold;
    m_bReady = TRUE;
}

// This overload also sets the direction; the one without it keeps the previous direction. Both
// return the previous sort column and repaint.
int CAdFlatHeaderCtrl::SetSortColumn(int column, BOOL ascending) {
    int prev = m_nSortColumn;
    m_nSortColumn = column;
    m_bAscending = ascending;
    Invalidate();
    return prev;
}

int CAdFlatHeaderCtrl::SetSortColumn(int column) {
    int prev = m_nSortColumn;
    m_nSortColumn = column;
    Invalidate();
    return prev;
}

COLORREF CAdFlatHeaderCtrl::BackColor() const { return GetWindowSysColor(this, COLOR_MENUBAR); }

COLORREF CAdFlatHeaderCtrl::TextColor() const { return GetWindowSysColor(this, COLOR_BTNTEXT); }

// Item rectangles come from the list's column widths rather than from header items. x starts at
// the list's scrolled origin and adds each earlier column's width: scrolled 30 px with widths 80
// and 100, column 1 spans 50 to 150. Without a list or a window the rectangle is empty.
RECT CAdFlatHeaderCtrl::ItemRect(int index) const {
    RECT r{};
    wxListCtrl* l = List();
    if (!l || !GetWxWindow()) return r;
    int x = 0;
    l->CalcScrolledPosition(0, 0, &x, nullptr);
    for (int i = 0; i < index; ++i) x += l->GetColumnWidth(i);
    r.left = x;
    r.right = x + l->GetColumnWidth(index);
    r.top = 0;
    r.bottom = GetWxWindow()->GetClientSize().y;
    return r;
}

// Returns -1 when x falls outside every column, for instance past the last one.
int CAdFlatHeaderCtrl::ItemAt(int x) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        RECT r = ItemRect(i);
        if (x >= r.left && x < r.right) return i;
    }
    return -1;
}

// Tracks which item looks pressed, then always passes the message on to the base.
LRESULT CAdFlatHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The pressed look of an item while the left button holds it.
    if (message == WM_LBUTTONDOWN) {
        // The SHORT cast keeps a negative x negative.
        m_nPressed = ItemAt(static_cast<SHORT>(LOWORD(lParam)));
        Invalidate();
    } else if (message == WM_LBUTTONUP || (message == WM_MOUSEMOVE && !(wParam & MK_LBUTTON))) {
        if (m_nPressed != -1) {
            m_nPressed = -1;
            Invalidate();
        }
    }
    return CHeaderCtrl::WindowProc(message, wParam, lParam);
}

// Draws in layers, each covering the last: the background, then each item, then the border on top.
void CAdFlatHeaderCtrl::OnDraw(wxDC& dc) {
    if (!GetWxWindow()) return;
    wxSize size = GetWxWindow()->GetClientSize();
    // Erasing: the whole header in the background colour.
    wxColour back = ToWxColour(BackColor());
    dc.SetBrush(wxBrush(back));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    for (int i = 0; i < GetItemCount(); ++i) DrawItem(dc, i, ItemRect(i), i == m_nPressed);
    if (m_bReady) DrawFlatBorder(dc);
}

// The clipper keeps an item's text and arrow inside its own column.
void CAdFlatHeaderCtrl::DrawItem(wxDC& dc, int index, const RECT& item, bool pressed) {
    wxDCClipper clip(dc, wxRect(item.left, item.top, item.right - item.left, item.bottom - item.top));
    dc.SetBrush(wxBrush(ToWxColour(BackColor())));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(item.left, item.top, item.right - item.left, item.bottom - item.top);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    // The zeroed buffer draws an empty label if GetItem fills nothing, and 255 leaves room for the
    // terminator.
    wchar_t text[256] = {};
    HDITEMW hd;
    hd.mask = HDI_TEXT | HDI_FORMAT;
    hd.pszText = text;
    hd.cchTextMax = 255;
    GetItem(index, &hd);

    const bool arrowHere = m_bArrow && index == m_nSortColumn;
    // HeaderTextRect shrinks the item for the pressed look and the arrow; an empty result skips
    // the text.
    RECT tr = HeaderTextRect(item, pressed, arrowHere, m_nUnit);
    if (tr.right > tr.left && tr.bottom > tr.top) {
        dc.SetTextForeground(ToWxColour(TextColor()));
        // The bold font is used only after SetHeaderFont(TRUE) has made m_font.
        dc.SetFont(m_bBold && m_font ? *m_font : GetWxWindow()->GetFont());
        DrawTextRect(dc, text, tr, HeaderTextFlags(hd.fmt));
    }
    if (arrowHere) {
        ArrowLines a = HeaderArrow(item, m_nUnit, m_bAscending != FALSE);
        auto line = [&dc](const std::vector<POINT>& pts, COLORREF c) {
            dc.SetPen(wxPen(ToWxColour(c), 1));
            for (size_t i = 1; i < pts.size(); ++i) dc.DrawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        };
        line(a.highlight, GetWindowSysColor(this, COLOR_BTNHIGHLIGHT));
        line(a.shadow, GetWindowSysColor(this, COLOR_BTNSHADOW));
    }
}

// Paints two back-coloured rings over the outer pixels, then a one-pixel 3D frame on the outermost
// ring, then a separator at each column's right edge.
void CAdFlatHeaderCtrl::DrawFlatBorder(wxDC& dc) {
    if (!GetWxWindow()) return;
    wxSize s = GetWxWindow()->GetClientSize();
    const wxColour back = ToWxColour(BackColor()), light = ToWxColour(LightColor()), dark = ToWxColour(DarkColor());
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(back, 1));
    dc.DrawRectangle(0, 0, s.x, s.y);
    dc.DrawRectangle(1, 1, s.x - 2, s.y - 2);
    // A 3D frame: highlight top and left, shadow bottom and right.
    dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_BTNHIGHLIGHT)), 1));
    dc.DrawLine(0, 0, s.x - 1, 0);
    dc.DrawLine(0, 0, 0, s.y - 1);
    dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_BTNSHADOW)), 1));
    dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
    dc.DrawLine(s.x - 1, 0, s.x - 1, s.y);
    // Repaints the right edge below the top two pixels in the back colour, leaving the shadow only
    // at its ends.
    dc.SetPen(wxPen(back, 1));
    dc.DrawLine(s.x - 1, 2, s.x - 1, s.y - 2);
    // Each separator is dark at the column's right edge and light one pixel to its right, with two
    // back-coloured pixels to its left.
    for (int i = 0; i < GetItemCount(); ++i) {
        int x = ItemRect(i).right;
        dc.SetPen(wxPen(dark, 1));
        dc.DrawLine(x, 2, x, s.y - 2);
        dc.SetPen(wxPen(light, 1));
        dc.DrawLine(x + 1, 2, x + 1, s.y - 2);
        dc.SetPen(wxPen(back, 1));
        dc.DrawLine(x - 1, 2, x - 1, s.y - 2);
        dc.DrawLine(x - 2, 2, x - 2, s.y - 2);
    }
}

// ---------------------------------------------------------------------
// CAdListCtrl

namespace {

// The list's rows as the sort sees them: a swap carries texts, image,
// data and state (the check mark is a state image).
class WxRows : public IListRows {
public:
    // Wraps the list as an IListRows for the shared sort.
    explicit WxRows(CAdListCtrl& list) : m_list(list) {}
    int RowCount() const override { return m_list.GetItemCount(); }
    int ColumnCount() const override { return m_list.GetHeaderCtrl()->GetItemCount(); }
    CString Text(int row, int column) const override { return m_list.GetItemText(row, column); }
    // Swaps every column's text, then reads both rows' image, data and the state bits in the mask.
    void SwapRows(int a, int b) override {
        const int cols = ColumnCount();
        for (int c = 0; c < cols; ++c) {
            CString ta = m_list.GetItemText(a, c), tb = m_list.GetItemText(b, c);
            m_list.SetItemText(a, c, tb.c_str());
            m_list.SetItemText(b, c, ta.c_str());
        }
        const UINT mask = 0xFF0F;
        LVITEMW ia, ib;
        ia.mask = ib.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        ia.stateMask = ib.stateMask = mask;
        ia.iItem = a;
        ib.iItem = b;
        m_list.GetItem(&ia);
        m_list.GetItem(&ib);
        // Swapping only the indices writes each row's values into the other row.
        std::swap(ia.iItem, ib.iItem);
        m_list.SetItem(&ia);
        m_list.SetItem(&ib);
    }

private:
    CAdListCtrl& m_list;
};

}  // namespace

// The selection colours start as the system's and are refreshed in OnSkinChanged.
CAdListCtrl::CAdListCtrl()
    : m_crSelBk(GetSysColor(COLOR_HIGHLIGHT)), m_crSelText(GetSysColor(COLOR_HIGHLIGHTTEXT)) {}

CAdListCtrl::~CAdListCtrl() { DetachHandle(); }

// The header is attached first, then the active row's colours are applied to rows already present.
void CAdListCtrl::OnAttached() {
    CListCtrl::OnAttached();
    SubclassHeader();
    ApplyRowColors(m_nActiveRow);
}

// The header lets go of its window and forgets the list before the list itself detaches.
void CAdListCtrl::OnDetaching() {
    m_header.Detach();
    m_header.SetList(nullptr);
    CListCtrl::OnDetaching();
}

// Returns -1 when the list has no header window and 0 once the header is attached, non-bold, with
// the arrow matching m_bSortEnabled.
int CAdListCtrl::SubclassHeader() {
    // A list without a column header still has its columns: the header
    // object answers for them.
    m_header.SetList(List());
    wxWindow* hw = vrwx::ListHeaderWindow(List());
    if (!hw) return -1;
    m_header.Attach(hw, false);
    m_header.SetHeaderFont(FALSE);
    m_header.EnableArrow(m_bSortEnabled);
    return 0;
}

// Always returns TRUE. Full-row selection is always added; check boxes and info tips follow member
// flags.
BOOL CAdListCtrl::InitList(BOOL gridLines, int rowHeight) {
    DWORD ex = GetExtendedStyle() | LVS_EX_FULLROWSELECT;
    if (gridLines) ex |= LVS_EX_GRIDLINES;
    if (m_bCheckBoxes) ex |= LVS_EX_CHECKBOXES;
    if (m_bInfoTips) ex |= LVS_EX_INFOTIP;
    SetExtendedStyle(ex);
    SetRowHeight(rowHeight);
    return TRUE;
}

// The last argument makes column index show sub-item index. The header items are made owner-draw
// after each insert so the new column is painted by the header too.
BOOL CAdListCtrl::InsertColumn(int index, int width, int format, LPCWSTR text) {
    if (CListCtrl::InsertColumn(index, text, format, width, index) < 0) return FALSE;
    m_header.MakeItemsOwnerDraw();
    m_header.Invalidate();
    return TRUE;
}

// With flag set the column goes at m_nColumns, otherwise one further: with two columns, flag FALSE
// asks for index 3.
BOOL CAdListCtrl::AddColumn(int width, int format, LPCWSTR text, BOOL flag) {
    int index = m_nColumns + (flag ? 0 : 1);
    if (!InsertColumn(index, width, format, text)) return FALSE;
    ++m_nColumns;
    return TRUE;
}

// An empty vector adds nothing; texts after the first fill the row's later columns.
void CAdListCtrl::AddRow(const std::vector<CString>& texts) {
    if (texts.empty()) return;
    int row = InsertItem(GetItemCount(), texts[0].c_str());
    if (row < 0) return;
    for (size_t c = 1; c < texts.size(); ++c) SetItemText(row, static_cast<int>(c), texts[c].c_str());
    // An appended row needs colours only when it is the active row or lies before it: an active
    // row of 5 set while rows 0..4 exist is coloured once row 5 is added.
    if (row <= m_nActiveRow) ApplyRowColors(m_nActiveRow);
}

// A row index outside the list leaves every row in the list's own colours.
void CAdListCtrl::ApplyRowColors(int row) {
    wxListCtrl* l = List();
    // An owner-data list asks for a row's colours as it draws it.
    if (!l || IsOwnerData()) return;
    // Rows other than the active one take the list's own colours again.
    const wxColour activeBack = ToWxColour(m_crActiveBk), activeText = ToWxColour(m_crActiveText);
    const wxColour back = l->GetBackgroundColour(), text = l->GetForegroundColour();
    for (int i = 0; i < l->GetItemCount(); ++i) {
        const wxColour& b = i == row ? activeBack : back;
        const wxColour& t = i == row ? activeText : text;
        // Colours are written only when they differ, so unchanged rows are not touched.
        if (l->GetItemBackgroundColour(i) != b) l->SetItemBackgroundColour(i, b);
        if (l->GetItemTextColour(i) != t) l->SetItemTextColour(i, t);
    }
}

void CAdListCtrl::SetActiveRow(int row) {
    m_nActiveRow = row;
    ApplyRowColors(row);
    Invalidate();
}

void CAdListCtrl::SetActiveRowColors(COLORREF back, COLORREF text) {
    m_crActiveBk = back;
    m_crActiveText = text;
    ApplyRowColors(m_nActiveRow);
}

void CAdListCtrl::EnableSort(BOOL on) {
    m_bSortEnabled = on;
    m_header.EnableArrow(on);
    m_header.Invalidate();
}

// Rows at or past RowCount, or a null source, give empty text.
void CAdListCtrl::SetRowSource(IListRows* rows) {
    m_pRows = rows;
    SetOwnerDataTexts([this](int row, int column) {
        return m_pRows && row < m_pRows->RowCount() ? m_pRows->Text(row, column) : CString();
    });
}

// Only the active row gets its own colours; false leaves the rest to the list's defaults.
bool CAdListCtrl::OwnerDataRowColors(int row, COLORREF* back, COLORREF* text) const {
    if (row != m_nActiveRow) return false;
    *back = m_crActiveBk;
    *text = m_crActiveText;
    return true;
}

// An owner-data list sorts its source and repaints, returning FALSE without one. An ordinary list
// swaps its own rows with drawing held off until the colours are reapplied.
BOOL CAdListCtrl::SortByColumnText(int column, BOOL ascending, int low, int high) {
    if (IsOwnerData()) {
        if (!m_pRows) return FALSE;
        const BOOL r = ::SortByColumnText(*m_pRows, column, ascending, low, high);
        Invalidate();
        return r;
    }
    WxRows rows(*this);
    SetRedraw(FALSE);
    BOOL r = ::SortByColumnText(rows, column, ascending, low, high);
    // The active row's colours go with its position, as they are drawn.
    ApplyRowColors(m_nActiveRow);
    SetRedraw(TRUE);
    return r;
}

// OnHeaderClick decides from m_sort whether the rows are sorted and in which direction.
void CAdListCtrl::OnColumnClick(int column) {
    HeaderClickOutcome o = OnHeaderClick(m_sort, column, m_bSortEnabled != FALSE);
    if (o.sortRows) {
        SortByColumnText(o.column, o.ascending, 0, -1);
        m_header.SetSortColumn(o.column, o.ascending);
    } else {
        // Without a sort only the header's column changes; its direction stays as it was.
        m_header.SetSortColumn(o.column);
    }
}

RowColors CAdListCtrl::ColorsOfRow(int row) const {
    bool selected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    return ListRowColors(row, selected, m_nActiveRow, m_crActiveBk, m_crActiveText, m_crSelBk, m_crSelText);
}

// The selection colours are re-read for the new skin before the base reacts. The active row is
// then recoloured against the list's colours, and the header is repainted.
void CAdListCtrl::OnSkinChanged() {
    m_crSelBk = GetWindowSysColor(this, COLOR_HIGHLIGHT);
    m_crSelText = GetWindowSysColor(this, COLOR_HIGHLIGHTTEXT);
    CListCtrl::OnSkinChanged();
    ApplyRowColors(m_nActiveRow);
    m_header.Invalidate();
}
