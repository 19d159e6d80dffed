// The class library's controls over the toolkit's controls.
//
// Each control reports to its parent window as the Windows control does
// (see wnd.h); each answers the messages callers send it (BM_GETCHECK,
// PBM_SETPOS, ...) as well as its member calls.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/wx/commctrl.h"
#include "platform/wx/wnd.h"

class wxButton;
class wxTextCtrl;
class wxItemContainer;
class wxListBox;
class wxGauge;
class wxSlider;
namespace vrwx {
class UpDownArrows;
}
class wxListCtrl;
class wxTreeCtrl;

// Push button, check box, radio button or group box.
class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnAttached() override;
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    void SetWindowText(LPCWSTR text) override;
    CString GetWindowText() const override;
    using CWnd::GetWindowText;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void LimitText(int chars);
    int GetLineCount() const;
    wxTextCtrl* Text() const;

protected:
    void OnAttached() override;
    // The text changed (typed, pasted or set from code; fromCode tells).
    // The default sends EN_CHANGE to the parent.
    virtual void OnTextChanged(bool fromCode);
    bool m_settingFromCode = false;
};

// A drop-down list (CBS_DROPDOWNLIST) or a drop-down with an edit field.
class CComboBox : public CWnd {
public:
    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, CString& out) const;
    CString GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int startAfter, LPCWSTR text) const;
    int SelectString(int startAfter, LPCWSTR text);
    void SetWindowText(LPCWSTR text) override;
    CString GetWindowText() const override;
    using CWnd::GetWindowText;
    BOOL IsDropDownList() const { return (GetStyle() & 0x3u) == CBS_DROPDOWNLIST; }

protected:
    void OnAttached() override;
    wxItemContainer* Items() const;
    bool m_settingFromCode = false;
};

class CListBox : public CWnd {
public:
    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;
    int GetText(int index, CString& out) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int startAfter, LPCWSTR text) const;

protected:
    void OnAttached() override;
    wxListBox* List() const;
};

// A list box with a check mark on every line (a template list box of style
// LBS_OWNERDRAWFIXED | LBS_HASSTRINGS); the user's ticks reach the parent
// as CLBN_CHKCHANGE.
class CCheckListBox : public CListBox {
public:
    // 1 checked, 0 not.
    void SetCheck(int index, int check);
    int GetCheck(int index) const;

protected:
    void OnAttached() override;
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Apply();
    int m_lower = 0, m_upper = 100, m_pos = 0, m_step = 10;
    // The bar's filled width in pixels when it was last drawn at once.
    int m_drawnFill = -1;
};

// A trackbar.  Scrolling reaches the parent as WM_HSCROLL (WM_VSCROLL for
// TBS_VERT) with (TB_ code, position) and this control's handle;
// NM_RELEASEDCAPTURE follows when the thumb is let go.
class CSliderCtrl : public CWnd {
public:
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    void SetRangeMin(int minPos, BOOL redraw = FALSE) { SetRange(minPos, m_max, redraw); }
    void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SetRange(m_min, maxPos, redraw); }
    void GetRange(int& minPos, int& maxPos) const {
        minPos = m_min;
        maxPos = m_max;
    }
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos);
    int GetPos() const;
    void SetTicFreq(int freq);
    int SetPageSize(int size);
    int GetPageSize() const;
    int SetLineSize(int size);
    int GetLineSize() const;
    // The selected range (drawn by the native trackbar only where it can).
    void SetSelection(int start, int end);
    void GetSelection(int& start, int& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    void ClearSel(BOOL redraw = FALSE);

protected:
    void OnAttached() override;
    wxSlider* Slider() const;

private:
    void Scroll(UINT code);
    int m_min = 0, m_max = 100;
    int m_selStart = 0, m_selEnd = 0;
};

// An up-down control: two arrows (UpDownArrows, updown.h) and a position
// in its range, optionally shown in a buddy edit (UDS_SETBUDDYINT).  Every
// press of an arrow, and every step while one is held, sends UDN_DELTAPOS
// to the parent, whatever the position (at an end of the range too); a
// step the parent does not refuse moves the position (wrapping round with
// UDS_WRAP, else staying at the end) and sends WM_VSCROLL (WM_HSCROLL with
// UDS_HORZ) with SB_THUMBPOSITION.
class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const { return m_buddy; }

protected:
    void OnAttached() override;
    vrwx::UpDownArrows* Arrows() const;

private:
    void Step(int delta);
    int PosInRange(int pos) const;
    void ShowPosInBuddy();
    int m_lower = 0, m_upper = 100, m_pos = 0;
    CWnd* m_buddy = nullptr;
};

// The column header of a list view.
class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const;
    BOOL GetItem(int index, HDITEMW* item) const;
    BOOL SetItem(int index, const HDITEMW* item);
    // The list view the header belongs to.
    wxListCtrl* List() const { return m_list; }
    void SetList(wxListCtrl* list) { m_list = list; }

private:
    wxListCtrl* m_list = nullptr;
};

// A report-style list view.  Notifications to the parent: LVN_ITEMCHANGED
// (selection changes), NM_CLICK, NM_DBLCLK and NM_RCLICK (iItem -1 over
// empty space), LVN_KEYDOWN, LVN_COLUMNCLICK, LVN_ENDLABELEDITW.
//
// An owner-data list (style LVS_OWNERDATA) keeps no rows of its own: it has
// a row count (SetItemCountEx; InsertItem and DeleteItem move it by one and
// keep the selection with its rows, DeleteItems takes many rows out at
// once), asks its owner for the texts of the
// rows it draws (SetOwnerDataTexts) and measures none of them, and redraws
// a row for SetItemText.  Its selection is its own, reported row by row as
// any list reports it.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int col, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int col);
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int cx);
    int InsertItem(int item, LPCWSTR text);
    int InsertItem(const LVITEMW* item);
    BOOL SetItemText(int item, int subItem, LPCWSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItem(const LVITEMW* item);
    BOOL GetItem(LVITEMW* item) const;
    BOOL DeleteItem(int item);
    // Takes the rows out (ascending, each once) as DeleteItem one by one
    // from the last would: the selection and the focus stay with the rows
    // that remain, a removed focused row hands the focus to the next row
    // that remains (the last one when none follows).  An owner-data list
    // does it in one pass, silently: its parent has removed them itself.
    void DeleteItems(const std::vector<int>& rows);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    int GetNextItem(int item, int flags) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL EnsureVisible(int item, BOOL partialOk);
    int GetTopIndex() const;
    BOOL GetCheck(int item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    DWORD SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const { return m_lvExStyle; }
    BOOL RedrawItems(int first, int last);
    void SetRedraw(BOOL redraw);
    CHeaderCtrl* GetHeaderCtrl();
    // Makes every row at least this many pixels high (through a small
    // image list of that height).
    void SetRowHeight(int pixels);
    void EditLabel(int item);
    int HitTest(POINT pt) const;
    wxListCtrl* List() const;
    // A click over the rows (NM_CLICK, NM_DBLCLK, NM_RCLICK) to the parent.
    void SendMouseNotify(UINT code, NMITEMACTIVATE& nm);
    // Owner-data lists.
    bool IsOwnerData() const;
    void SetOwnerDataTexts(std::function<CString(int row, int column)> texts) { m_ownerTexts = std::move(texts); }
    void SetItemCountEx(int count);
    // Before the toolkit's list takes a click on a row: a plain click on a
    // row that is not selected selects that row alone, and a Shift+click
    // selects the range from the focused row alone; the rows outside are
    // deselected here.
    void DeselectBeforeClick(int row, bool shift);

protected:
    void OnAttached() override;
    void OnDetaching() override;
    // A column header was clicked; the default sends LVN_COLUMNCLICK.
    virtual void OnColumnClick(int column);
    // The colours of an owner-data list's row; false: the list's own.
    virtual bool OwnerDataRowColors(int /*row*/, COLORREF* /*back*/, COLORREF* /*text*/) const { return false; }
    CHeaderCtrl m_headerWrap;

private:
    // Owner-data lists: the parent hears of every row whose selection
    // differs from what it was last told (the toolkit's list changes a
    // range of rows without a word per row); now, and once more when the
    // toolkit's own handling of the event that started it is done.
    void ReportSelectionChange(int row);
    void ReportSelectionChanges();
    void ReportSelectionChangesLater();
    // Selects or deselects without telling the parent (moving rows).
    void SetSelectedQuietly(int item, bool on);
    // Owner-data lists: the toolkit's selection of each row as this list
    // set it or last read it (the toolkit's own look-up of a row costs as
    // much as the rows selected); unknown from a click or key of the user's
    // until every row was read again.
    bool ShownSelectionKnown() const;
    void SetShownSelection(int item, bool on);

    DWORD m_lvExStyle = 0;
    int m_freeze = 0;
    std::unique_ptr<wxEvtHandler> m_mouse;
    std::function<CString(int, int)> m_ownerTexts;
    std::vector<char> m_reportedSel;
    std::vector<char> m_shownSel;
    bool m_shownStale = false;
    bool m_settingSel = false;  // the toolkit's events come from SetItemState
    bool m_quietSel = false;
    bool m_reportQueued = false;
    std::shared_ptr<CListCtrl*> m_self;
};

class CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetSelectedItem() const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item);
    BOOL EnsureVisible(HTREEITEM item);
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCWSTR text);
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    UINT GetCount() const;
    wxTreeCtrl* Tree() const;

protected:
    void OnAttached() override;
    // An item is about to expand or collapse (action TVE_EXPAND or
    // TVE_COLLAPSE): non-zero forbids it.  The default asks the parent
    // (TVN_ITEMEXPANDINGW).
    virtual LRESULT OnItemExpanding(NMTREEVIEWW* nm);
};

// A tooltip over a window (the window's toolkit tooltip).
class CToolTipCtrl {
public:
    BOOL Create(CWnd* owner, DWORD style = 0);
    BOOL IsCreated() const { return m_owner != nullptr; }
    void Activate(BOOL on);
    BOOL IsActive() const { return m_active; }
    BOOL AddTool(CWnd* wnd, LPCWSTR text, const RECT* rect = nullptr, UINT_PTR id = 0);
    void UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id = 0);
    void GetText(CString& out, CWnd* wnd, UINT_PTR id = 0) const;
    int GetToolCount() const { return m_hasTool ? 1 : 0; }
    int SetMaxTipWidth(int width);
    int GetMaxTipWidth() const { return m_maxWidth; }
    void RelayEvent(const MSG*) {}

private:
    void Apply();
    CWnd* m_owner = nullptr;
    bool m_active = false;
    bool m_hasTool = false;
    CString m_text;
    int m_maxWidth = -1;
};

namespace vrwx {
struct DlgControl;
// The child windows of a list view that show its rows and its header.
wxWindow* ListRowsWindow(wxListCtrl* list);
wxWindow* ListHeaderWindow(wxListCtrl* list);
// The toolkit's list of an owner-data list view (style: the toolkit's
// list styles).
wxListCtrl* MakeOwnerDataList(wxWindow* parent, int id, int x, int y, int cx, int cy, long style);
void FitComboHeight(wxWindow* combo);
// The toolkit control of a dialog template entry and its default wrapper.
// It is never smaller than the toolkit can draw it in; a caption of a
// button, check box or radio button too long for it ends in "...".
std::unique_ptr<CWnd> CreateTemplateControl(const DlgControl& c, wxWindow* parent, int x, int y, int cx, int cy);
// The width the control of a template entry needs to show its text whole
// (statics of one line, buttons, check boxes, radio buttons); 0 for the
// other kinds, statics of several lines and controls without text.
int TemplateTextWidth(const DlgControl& c, wxWindow* w);
}  // namespace vrwx
