// The program's report list with a flat, owner-drawn column header: sorting
// by a column's text when a header item is clicked, a sort arrow, a row
// height, and colours for the active row (the file that records or plays).
//
// An owner-data list (LVS_OWNERDATA) shows the rows of a row source
// (SetRowSource): their texts are read as rows are drawn, and a sort
// exchanges the source's rows.
#pragma once

#include <memory>
#include <vector>

#include "platform/wx/controls.h"
#include "ui/logic/listview_logic.h"

class wxFont;
class wxDC;

class CAdFlatHeaderCtrl : public CHeaderCtrl {
public:
    CAdFlatHeaderCtrl();
    ~CAdFlatHeaderCtrl() override;

    // The system's message font, bold or normal; the header is then ready
    // to paint its flat frame.
    void SetHeaderFont(BOOL bold);
    // Returns the previous sort column.
    int SetSortColumn(int column, BOOL ascending);
    int SetSortColumn(int column);
    void MakeItemsOwnerDraw() { m_bOwnerDraw = TRUE; }
    void EnableArrow(BOOL on) { m_bArrow = on; }

    BOOL IsReady() const { return m_bReady; }
    BOOL IsBold() const { return m_bBold; }
    BOOL IsOwnerDraw() const { return m_bOwnerDraw; }
    BOOL IsArrowEnabled() const { return m_bArrow; }
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bAscending; }
    int GetArrowUnit() const { return m_nUnit; }

    // The colours it paints with now (the skin's when its window is skinned).
    COLORREF BackColor() const;
    COLORREF LightColor() const { return LightenColor(BackColor(), 30); }
    COLORREF DarkColor() const { return DarkenColor(BackColor(), 30); }
    COLORREF TextColor() const;

    bool HandlesPaint() const override { return true; }
    void OnDraw(wxDC& dc) override;
    void DrawItem(wxDC& dc, int index, const RECT& item, bool pressed);
    void DrawFlatBorder(wxDC& dc);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int ItemAt(int x) const;
    RECT ItemRect(int index) const;

    BOOL m_bArrow = FALSE;
    BOOL m_bReady = FALSE;
    BOOL m_bBold = FALSE;
    std::unique_ptr<wxFont> m_font;
    int m_nUnit = 6;
    BOOL m_bOwnerDraw = FALSE;
    int m_nSortColumn = -1;
    BOOL m_bAscending = TRUE;
    int m_nPressed = -1;
};

class CAdListCtrl : public CListCtrl {
public:
    CAdListCtrl();
    ~CAdListCtrl() override;

    BOOL InitList(BOOL gridLines, int rowHeight);
    using CListCtrl::InsertColumn;
    BOOL InsertColumn(int index, int width, int format, LPCWSTR text);
    BOOL AddColumn(int width, int format, LPCWSTR text, BOOL flag);
    void AddRow(const std::vector<CString>& texts);
    void SetActiveRow(int row);
    int GetActiveRow() const { return m_nActiveRow; }
    void SetActiveRowColors(COLORREF back, COLORREF text);
    void EnableSort(BOOL on);
    void EnableCheckBoxes(BOOL on) { m_bCheckBoxes = on; }
    void SetAllowFrameChange(BOOL on) { m_bAllowFrameChange = on; }
    BOOL SortByColumnText(int column, BOOL ascending, int low, int high);
    // The rows of an owner-data list; it holds rows of its own otherwise.
    void SetRowSource(IListRows* rows);

    CAdFlatHeaderCtrl& Header() { return m_header; }
    int GetSortColumn() const { return m_sort.sortColumn; }
    BOOL IsSortAscending() const { return m_sort.ascending; }
    int GetColumnCount() const { return m_nColumns; }
    // The colours a row is drawn in now.
    RowColors ColorsOfRow(int row) const;

protected:
    void OnAttached() override;
    void OnDetaching() override;
    void OnColumnClick(int column) override;
    void OnSkinChanged() override;
    bool OwnerDataRowColors(int row, COLORREF* back, COLORREF* text) const override;
    int SubclassHeader();

private:
    void ApplyRowColors(int row);

    int m_nColumns = 0;
    CAdFlatHeaderCtrl m_header;
    ListSortState m_sort;
    int m_nActiveRow = -1;
    COLORREF m_crActiveBk = RGB(200, 0, 200);
    COLORREF m_crActiveText = RGB(255, 255, 255);
    BOOL m_bSortEnabled = FALSE;
    BOOL m_bAllowFrameChange = FALSE;
    BOOL m_bCheckBoxes = FALSE;
    BOOL m_bInfoTips = TRUE;
    COLORREF m_crSelBk;
    COLORREF m_crSelText;
    IListRows* m_pRows = nullptr;
};
