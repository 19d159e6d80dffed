/*
 * Maps the CListCtrl list-view interface onto a wxListCtrl, either a plain one or an owner-data
 * (virtual) vrwx::OwnerDataList whose row texts and colours are pulled from the owner's callbacks
 * as rows are drawn. For owner-data lists, two per-row vectors track selection: m_reportedSel
 * holds what the parent was last told through LVN_ITEMCHANGED, and m_shownSel holds what the list
 * shows, trusted only while ShownSelectionKnown holds. m_quietSel and m_settingSel mark selection
 * changes the code makes itself, so the event handlers skip them or keep the cache. m_shownStale
 * marks toolkit changes not yet read back, and a full ReportSelectionChanges clears it. A
 * ListMouse handler on the rows child window turns clicks into NM_ notifications.
 */
#include "platform/wx/controls_shared.h"
#include "platform/wx/wxlayer.h"

// ---------------------------------------------------------------------
// CListCtrl

namespace {

// The LVIS_ selection, focus, cut and drop-highlight bits map to their wxLIST_STATE_ bits. Other
// bits, such as the state-image mask, are dropped.
long WxStateFromLv(UINT s) {
    long w = 0;
    if (s & LVIS_SELECTED) w |= wxLIST_STATE_SELECTED;
    if (s & LVIS_FOCUSED) w |= wxLIST_STATE_FOCUSED;
    if (s & LVIS_CUT) w |= wxLIST_STATE_CUT;
    if (s & LVIS_DROPHILITED) w |= wxLIST_STATE_DROPHILITED;
    return w;
}

// This is the inverse of WxStateFromLv for the same four bits.
UINT LvStateFromWx(long w) {
    UINT s = 0;
    if (w & wxLIST_STATE_SELECTED) s |= LVIS_SELECTED;
    if (w & wxLIST_STATE_FOCUSED) s |= LVIS_FOCUSED;
    if (w & wxLIST_STATE_CUT) s |= LVIS_CUT;
    if (w & wxLIST_STATE_DROPHILITED) s |= LVIS_DROPHILITED;
    return s;
}

}  // namespace

namespace vrwx {

// The generic list view draws its rows and its header in two child windows.
wxWindow* ListRowsWindow(wxListCtrl* l) {
    if (!l) return nullptr;
    // The child is matched by class name first, then by comparing it with the list's m_mainWin
    // pointer. The result is null when neither matches.
    for (wxWindow* c : l->GetChildren())
        if (c->GetClassInfo() && wxString(c->GetClassInfo()->GetClassName()) == wxS("wxListMainWindow")) return c;
    for (wxWindow* c : l->GetChildren())
        if (static_cast<void*>(c) == static_cast<void*>(l->m_mainWin)) return c;
    return nullptr;
}

wxWindow* ListHeaderWindow(wxListCtrl* l) {
    if (!l) return nullptr;
    // This uses the same two-step search as ListRowsWindow, for the header child and m_headerWin.
    for (wxWindow* c : l->GetChildren())
        if (c->GetClassInfo() && wxString(c->GetClassInfo()->GetClassName()) == wxS("wxListHeaderWindow")) return c;
    for (wxWindow* c : l->GetChildren())
        if (static_cast<void*>(c) == static_cast<void*>(l->m_headerWin)) return c;
    return nullptr;
}

// The toolkit's list in its virtual mode: the rows' texts and colours come
// from the owner when a row is drawn.
class OwnerDataList : public wxListCtrl {
public:
    // wxLC_VIRTUAL is always added to the given style, so IsOwnerData is true for every list built
    // here.
    OwnerDataList(wxWindow* parent, int id, int x, int y, int cx, int cy, long style)
        : wxListCtrl(parent, id, wxPoint(x, y), wxSize(cx, cy), style | wxLC_VIRTUAL) {}

    // OnAttached sets these and OnDetaching clears them. texts gives one cell's text by (row,
    // column), and colors fills the background and text colours, returning false to keep the
    // defaults.
    std::function<CString(int, int)> texts;
    std::function<bool(int, COLORREF*, COLORREF*)> colors;

protected:
    wxString OnGetItemText(long item, long column) const override {
        // With no texts callback, every cell is empty.
        return texts ? wxString(texts(static_cast<int>(item), static_cast<int>(column)).c_str()) : wxString();
    }
    // The image list only sets the row height: no row shows an image.
    int OnGetItemColumnImage(long, long) const override { return -1; }
    wxItemAttr* OnGetItemAttr(long item) const override {
        COLORREF back = 0, text = 0;
        // With no callback, or when it returns false, null leaves the row's default colours.
        // Otherwise the COLORREF channels are split into a wxColour.
        if (!colors || !colors(static_cast<int>(item), &back, &text)) return nullptr;
        m_attr.SetBackgroundColour(wxColour(GetRValue(back), GetGValue(back), GetBValue(back)));
        m_attr.SetTextColour(wxColour(GetRValue(text), GetGValue(text), GetBValue(text)));
        return &m_attr;
    }

private:
    // The toolkit draws a row with it before it asks for the next one.
    mutable wxItemAttr m_attr;
};

// The caller gets a plain wxListCtrl pointer. CListCtrl::OnAttached recognises the list by a
// dynamic_cast to OwnerDataList.
wxListCtrl* MakeOwnerDataList(wxWindow* parent, int id, int x, int y, int cx, int cy, long style) {
    return new OwnerDataList(parent, id, x, y, cx, cy, style);
}

}  // namespace vrwx

namespace {

// Mouse clicks over the rows of a list (the rows live in a child window).
class ListMouse : public wxEvtHandler {
public:
    explicit ListMouse(CListCtrl* owner) : m_owner(owner) {}
    void Send(wxMouseEvent& e, UINT code) {
        // Skip lets the event go on to the toolkit's own click handling after the parent is told.
        e.Skip();
        wxListCtrl* l = m_owner->List();
        if (!l) return;
        wxWindow* src = dynamic_cast<wxWindow*>(e.GetEventObject());
        // The position arrives in the rows window's coordinates. It is moved through screen
        // coordinates into the list's own, which HitTest and ptAction use.
        wxPoint inList = src ? l->ScreenToClient(src->ClientToScreen(e.GetPosition())) : e.GetPosition();
        NMITEMACTIVATE nm;
        // iItem is -1 when the point is over no row.
        nm.iItem = m_owner->HitTest(POINT{inList.x, inList.y});
        nm.ptAction = POINT{inList.x, inList.y};
        m_owner->SendMouseNotify(code, nm);
    }
    void OnLeftDClick(wxMouseEvent& e) { Send(e, NM_DBLCLK); }
    void OnRightUp(wxMouseEvent& e) { Send(e, NM_RCLICK); }
    void OnLeftDown(wxMouseEvent& e) {
        // The toolkit's list keeps rows selected by the program when a plain
        // click picks another row, and every row selected before a Shift+click.
        wxListCtrl* l = m_owner->List();
        wxWindow* src = dynamic_cast<wxWindow*>(e.GetEventObject());
        // A Ctrl+click adds to or toggles the selection, so nothing is cleared for it.
        if (l && src && !e.ControlDown()) {
            const wxPoint inList = l->ScreenToClient(src->ClientToScreen(e.GetPosition()));
            m_owner->DeselectBeforeClick(m_owner->HitTest(POINT{inList.x, inList.y}), e.ShiftDown());
        }
        Send(e, NM_CLICK);
    }
    // This points back to the list whose m_mouse holds this handler.
    CListCtrl* m_owner;
};

}  // namespace

wxListCtrl* CListCtrl::List() const { return dynamic_cast<wxListCtrl*>(GetWxWindow()); }

int CListCtrl::InsertColumn(int col, LPCWSTR heading, int format, int width, int) {
    wxListCtrl* l = List();
    if (!l) return -1;
    // Only an exact LVCFMT_RIGHT or LVCFMT_CENTER changes the alignment; any other format is left.
    // The last argument is ignored.
    wxListColumnFormat f = format == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT
                                                   : (format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
    // A negative width becomes 80 pixels.
    return static_cast<int>(l->InsertColumn(col, wxString(heading ? heading : L""), f, width < 0 ? 80 : width));
}

BOOL CListCtrl::DeleteColumn(int col) {
    wxListCtrl* l = List();
    return l && l->DeleteColumn(col) ? TRUE : FALSE;
}

int CListCtrl::GetColumnWidth(int col) const {
    wxListCtrl* l = List();
    return l ? l->GetColumnWidth(col) : 0;
}

BOOL CListCtrl::SetColumnWidth(int col, int cx) {
    wxListCtrl* l = List();
    return l && l->SetColumnWidth(col, cx) ? TRUE : FALSE;
}

int CListCtrl::InsertItem(int item, LPCWSTR text) {
    wxListCtrl* l = List();
    if (!l) return -1;
    const int count = l->GetItemCount();
    // The place is clamped into 0..count: -5 becomes 0, and 99 with 10 rows becomes 10, an append.
    if (item < 0) item = 0;
    if (item > count) item = count;
    // A plain list stores the text. An owner-data list only grows its count and ignores text,
    // since the texts come from the owner's callback.
    if (!IsOwnerData()) return static_cast<int>(l->InsertItem(item, wxString(text ? text : L"")));
    // Both vectors are first padded to the row count. m_reportedSel gets its new unselected slot
    // at item, while m_shownSel grows at the end because the moved selections below rewrite it.
    m_reportedSel.resize(static_cast<size_t>(count), 0);
    m_reportedSel.insert(m_reportedSel.begin() + item, 0);
    m_shownSel.resize(static_cast<size_t>(count), 0);
    if (item == count) {
        m_shownSel.push_back(0);
        // A row at the end moves no other (and costs the same however many
        // rows there are).
        l->SetItemCount(count + 1);
        l->RefreshItem(item);
        return item;
    }
    // The rows from item on move down one, their selection and focus with them.
    std::vector<int> moved;
    // Starting the search at item-1 finds the selected rows at or after item. With item 0 it
    // starts at -1, the whole list.
    for (long i = l->GetNextItem(item - 1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        moved.push_back(static_cast<int>(i));
    const long focused = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // Each moved row is cleared before the count grows and set one lower afterwards, all quietly.
    // With rows 3 and 5 selected and item 4, row 5 becomes 6 and row 3 stays.
    for (int i : moved) SetSelectedQuietly(i, false);
    l->SetItemCount(count + 1);
    m_shownSel.push_back(0);
    for (int i : moved) SetSelectedQuietly(i + 1, true);
    // Focus also moves down when it sat at or after the new row. m_quietSel stops the focus event
    // from notifying the parent at once.
    if (focused >= item) {
        m_quietSel = true;
        l->SetItemState(focused + 1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        m_quietSel = false;
    }
    // count is the old row count, which is now the last index, so this redraws every shifted row.
    l->RefreshItems(item, count);
    return item;
}

bool CListCtrl::IsOwnerData() const {
    wxListCtrl* l = List();
    return l && l->HasFlag(wxLC_VIRTUAL);
}

void CListCtrl::SetItemCountEx(int count) {
    wxListCtrl* l = List();
    // Plain lists and negative counts are ignored. Both vectors are cut, or padded with unselected
    // rows, to the new count.
    if (!l || !IsOwnerData() || count < 0) return;
    l->SetItemCount(count);
    m_reportedSel.resize(static_cast<size_t>(count), 0);
    m_shownSel.resize(static_cast<size_t>(count), 0);
    l->Refresh();
}

void CListCtrl::SetSelectedQuietly(int item, bool on) {
    wxListCtrl* l = List();
    if (!l) return;
    // m_quietSel is raised around the change so the selection handler neither marks the cache
    // stale nor reports the row at once. m_shownSel is updated here by hand instead.
    m_quietSel = true;
    l->SetItemState(item, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    m_quietSel = false;
    SetShownSelection(item, on);
}

bool CListCtrl::ShownSelectionKnown() const {
    wxListCtrl* l = List();
    // The cache is trusted only for owner-data lists with no toolkit change pending (not stale, no
    // report queued) and a vector whose size matches the row count.
    return l && IsOwnerData() && !m_shownStale && !m_reportQueued &&
           m_shownSel.size() == static_cast<size_t>(l->GetItemCount());
}

void CListCtrl::SetShownSelection(int item, bool on) {
    // Rows outside the vector are ignored.
    if (item >= 0 && static_cast<size_t>(item) < m_shownSel.size()) m_shownSel[static_cast<size_t>(item)] = on ? 1 : 0;
}

void CListCtrl::ReportSelectionChange(int row) {
    wxListCtrl* l = List();
    // The row's selection is read from the toolkit and recorded as shown. The parent hears only
    // when it differs from m_reportedSel, so repeated calls for an unchanged row send nothing.
    // Nothing happens while m_quietSel is set or for a row out of range.
    if (!l || m_quietSel || row < 0 || row >= l->GetItemCount()) return;
    m_reportedSel.resize(static_cast<size_t>(l->GetItemCount()), 0);
    const char now = l->GetItemState(row, wxLIST_STATE_SELECTED) ? 1 : 0;
    m_shownSel.resize(static_cast<size_t>(l->GetItemCount()), 0);
    SetShownSelection(row, now != 0);
    if (now == m_reportedSel[static_cast<size_t>(row)]) return;
    m_reportedSel[static_cast<size_t>(row)] = now;
    NMLISTVIEW nm;
    nm.iItem = row;
    nm.uNewState = now ? LVIS_SELECTED : 0;
    // The old state is always the opposite of the new one, since a notice goes out only on a
    // change.
    nm.uOldState = now ? 0 : LVIS_SELECTED;
    nm.uChanged = LVIF_STATE;
    NotifyParent(LVN_ITEMCHANGED, &nm.hdr);
}

void CListCtrl::ReportSelectionChanges() {
    // The parent may change the list while it hears of a row.
    for (int row = 0; row < GetItemCount(); ++row) ReportSelectionChange(row);
    // While m_quietSel is set, each call above returns at once, so nothing was read and
    // m_shownStale is kept.
    if (!m_quietSel) m_shownStale = false;  // every row was read
}

void CListCtrl::ReportSelectionChangesLater() {
    // At most one report is queued at a time. m_reportQueued also keeps ShownSelectionKnown false
    // until the report runs.
    if (m_reportQueued) return;
    m_reportQueued = true;
    // The task holds only a weak pointer to m_self, which OnDetaching nulls and resets, so a
    // report that runs after detaching does nothing.
    std::weak_ptr<CListCtrl*> self = m_self;
    vrwx::RunOnGui([self] {
        const std::shared_ptr<CListCtrl*> alive = self.lock();
        if (!alive || !*alive) return;
        (*alive)->m_reportQueued = false;
        (*alive)->ReportSelectionChanges();
    });
}

int CListCtrl::InsertItem(const LVITEMW* item) {
    if (!item) return -1;
    // Without LVIF_TEXT the row starts empty. The other masked fields are then applied through
    // SetItem at the clamped place, with text taken out of the mask.
    int i = InsertItem(item->iItem, (item->mask & LVIF_TEXT) ? item->pszText : L"");
    if (i < 0) return i;
    LVITEMW rest = *item;
    rest.iItem = i;
    rest.iSubItem = 0;
    rest.mask &= ~LVIF_TEXT;
    SetItem(&rest);
    return i;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCWSTR text) {
    wxListCtrl* l = List();
    if (!l || item < 0 || item >= l->GetItemCount()) return FALSE;
    if (IsOwnerData()) {
        // The owner holds the text: the row is drawn again.
        l->RefreshItem(item);
        return TRUE;
    }
    // subItem selects the column, and 0 is the row's own label.
    return l->SetItem(item, subItem, wxString(text ? text : L"")) ? TRUE : FALSE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    wxListCtrl* l = List();
    if (!l || item < 0 || item >= l->GetItemCount()) return CString();
    wxListItem info;
    info.SetId(item);
    info.SetColumn(subItem);
    info.SetMask(wxLIST_MASK_TEXT);
    // A cell that cannot be read gives an empty string, as does a row out of range.
    if (!l->GetItem(info)) return CString();
    return CString(info.GetText().ToStdWstring());
}

BOOL CListCtrl::SetItem(const LVITEMW* item) {
    wxListCtrl* l = List();
    // Each masked field is applied in turn. The result is TRUE for any row in range, whatever the
    // single setters return.
    if (!l || !item || item->iItem < 0 || item->iItem >= l->GetItemCount()) return FALSE;
    if (item->mask & LVIF_TEXT) SetItemText(item->iItem, item->iSubItem, item->pszText);
    if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
    if (item->mask & LVIF_PARAM) l->SetItemPtrData(item->iItem, static_cast<wxUIntPtr>(item->lParam));
    if (item->mask & LVIF_IMAGE) l->SetItemImage(item->iItem, item->iImage);
    return TRUE;
}

BOOL CListCtrl::GetItem(LVITEMW* item) const {
    wxListCtrl* l = List();
    if (!l || !item || item->iItem < 0 || item->iItem >= l->GetItemCount()) return FALSE;
    // The text is cut to cchTextMax-1 characters plus a terminator, as in the header's GetItem.
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::wstring t = GetItemText(item->iItem, item->iSubItem);
        size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
        t.copy(item->pszText, n);
        item->pszText[n] = 0;
    }
    // State is read through GetItemState, so the cached selection may answer.
    if (item->mask & LVIF_STATE) item->state = GetItemState(item->iItem, item->stateMask);
    if (item->mask & LVIF_PARAM) item->lParam = static_cast<LPARAM>(l->GetItemData(item->iItem));
    if (item->mask & LVIF_IMAGE) {
        wxListItem info;
        info.SetId(item->iItem);
        info.SetMask(wxLIST_MASK_IMAGE);
        l->GetItem(info);
        item->iImage = info.GetImage();
    }
    return TRUE;
}

BOOL CListCtrl::DeleteItem(int item) {
    wxListCtrl* l = List();
    if (!l || item < 0 || item >= l->GetItemCount() || !l->DeleteItem(item)) return FALSE;
    // The toolkit moves an owner-data list's selection up with its rows.
    if (static_cast<size_t>(item) < m_reportedSel.size()) m_reportedSel.erase(m_reportedSel.begin() + item);
    if (static_cast<size_t>(item) < m_shownSel.size()) m_shownSel.erase(m_shownSel.begin() + item);
    return TRUE;
}

void CListCtrl::DeleteItems(const std::vector<int>& rows) {
    wxListCtrl* l = List();
    if (!l || rows.empty()) return;
    if (!IsOwnerData()) {
        // A plain list deletes one row at a time from the last entry of rows, so for ascending
        // rows each index is still valid when it is reached.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(*it);
        return;
    }
    const int count = l->GetItemCount();
    // Each row's place once the rows are out, -1 for a row taken out.
    std::vector<int> place(static_cast<size_t>(count), 0);
    for (int row : rows)
        if (row >= 0 && row < count) place[static_cast<size_t>(row)] = -1;
    int left = 0;
    // For example, with 5 rows and rows {1,3}, place becomes 0,-1,1,-1,2 and left is 3.
    for (int& p : place) p = p < 0 ? -1 : left++;
    std::vector<int> selected;
    // Selected rows that survive are gathered at their new places, from the cache when it is
    // trusted and otherwise from the toolkit.
    if (ShownSelectionKnown()) {
        for (size_t i = 0; i < place.size(); ++i)
            if (m_shownSel[i] && place[i] >= 0) selected.push_back(place[i]);
    } else {
        for (long i = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            if (place[static_cast<size_t>(i)] >= 0) selected.push_back(place[static_cast<size_t>(i)]);
    }
    long focused = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // Focus moves to the first surviving row at or after it, renumbered. In the example above,
    // focus on 3 moves to row 4, which is place 2. If no row survives after it, focus goes to
    // left-1, the last remaining row.
    if (focused >= 0) {
        while (focused < count && place[static_cast<size_t>(focused)] < 0) ++focused;
        focused = focused < count ? place[static_cast<size_t>(focused)] : left - 1;
    }
    // The rebuild runs quietly: every state is cleared, the new count is set, and the selections
    // and focus are restored. Both vectors are then rewritten to match, so no change is reported.
    m_quietSel = true;
    l->SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    l->SetItemCount(left);
    for (int i : selected) l->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (focused >= 0) l->SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_quietSel = false;
    m_reportedSel.assign(static_cast<size_t>(left), 0);
    for (int i : selected) m_reportedSel[static_cast<size_t>(i)] = 1;
    m_shownSel = m_reportedSel;
    m_shownStale = false;
    l->Refresh();
}

BOOL CListCtrl::DeleteAllItems() {
    wxListCtrl* l = List();
    // Clearing the vectors matches the empty list, and nothing is left to read, so the stale mark
    // is dropped too.
    if (!l || !l->DeleteAllItems()) return FALSE;
    m_reportedSel.clear();
    m_shownSel.clear();
    m_shownStale = false;
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    wxListCtrl* l = List();
    return l ? l->GetItemCount() : 0;
}

UINT CListCtrl::GetSelectedCount() const {
    wxListCtrl* l = List();
    return l ? static_cast<UINT>(l->GetSelectedItemCount()) : 0;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    wxListCtrl* l = List();
    if (!l) return nullptr;
    long i = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // A POSITION carries the row index plus one so that row 0 is not null. Null means there is no
    // selected row.
    return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    wxListCtrl* l = List();
    // The index that pos pointed at is returned, and pos moves on to the next selected row or to
    // null.
    int index = static_cast<int>(reinterpret_cast<uintptr_t>(pos)) - 1;
    if (!l) {
        pos = nullptr;
        return index;
    }
    long next = l->GetNextItem(index, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(next + 1));
    return index;
}

int CListCtrl::GetNextItem(int item, int flags) const {
    wxListCtrl* l = List();
    if (!l) return -1;
    // DONTCARE alone matches every row. The flags add selected or focused as needed.
    long state = wxLIST_STATE_DONTCARE;
    if (flags & LVNI_SELECTED) state |= wxLIST_STATE_SELECTED;
    if (flags & LVNI_FOCUSED) state |= wxLIST_STATE_FOCUSED;
    return static_cast<int>(l->GetNextItem(item, wxLIST_NEXT_ALL, state));
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    wxListCtrl* l = List();
    if (!l) return FALSE;
    // one sets a single row. m_settingSel marks the toolkit change as the program's own, so the
    // handlers keep the cache trusted, though they still report the row.
    auto one = [&](int i) {
        long wmask = WxStateFromLv(mask);
        m_settingSel = true;
        if (wmask) l->SetItemState(i, WxStateFromLv(state), wmask);
        m_settingSel = false;
        if (mask & LVIS_SELECTED) SetShownSelection(i, (state & LVIS_SELECTED) != 0);
        // The state-image bits from bit 12 hold 2 for checked: state 0x2000 checks the row and
        // 0x1000 unchecks it.
        if ((mask & LVIS_STATEIMAGEMASK) && l->HasCheckBoxes()) l->CheckItem(i, ((state & LVIS_STATEIMAGEMASK) >> 12) == 2);
    };
    if (item == -1) {
        // An item of -1 means every row. The bulk path is skipped when check marks are involved,
        // since those are set row by row.
        if (IsOwnerData() && !(mask & LVIS_STATEIMAGEMASK)) {
            // The toolkit sets an owner-data list's rows at once, silently.
            l->SetItemState(-1, WxStateFromLv(state), WxStateFromLv(mask));
            // The cache takes the new selection at once. Every row is then compared and reported,
            // since the toolkit sent no events.
            if (mask & LVIS_SELECTED) m_shownSel.assign(static_cast<size_t>(l->GetItemCount()), (state & LVIS_SELECTED) ? 1 : 0);
            ReportSelectionChanges();
            return TRUE;
        }
        for (int i = 0; i < l->GetItemCount(); ++i) one(i);
        return TRUE;
    }
    if (item < 0 || item >= l->GetItemCount()) return FALSE;
    one(item);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    wxListCtrl* l = List();
    if (!l || item < 0 || item >= l->GetItemCount()) return 0;
    // A pure selection query on an owner-data list is answered from the cache when it is trusted.
    if (mask == LVIS_SELECTED && ShownSelectionKnown()) return m_shownSel[static_cast<size_t>(item)] ? LVIS_SELECTED : 0;
    UINT s = LvStateFromWx(l->GetItemState(item, WxStateFromLv(mask)));
    // The check state comes back as state image 2 (checked) or 1 (unchecked), shifted to bit 12,
    // and then everything is cut to mask.
    if ((mask & LVIS_STATEIMAGEMASK) && l->HasCheckBoxes()) s |= (l->IsItemChecked(item) ? 2u : 1u) << 12;
    return s & mask;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    wxListCtrl* l = List();
    return l && item >= 0 && item < l->GetItemCount() && l->SetItemPtrData(item, static_cast<wxUIntPtr>(data)) ? TRUE
                                                                                                                : FALSE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    wxListCtrl* l = List();
    return l && item >= 0 && item < l->GetItemCount() ? static_cast<DWORD_PTR>(l->GetItemData(item)) : 0;
}

// The second argument is ignored.
BOOL CListCtrl::EnsureVisible(int item, BOOL) {
    wxListCtrl* l = List();
    return l && item >= 0 && item < l->GetItemCount() && l->EnsureVisible(item) ? TRUE : FALSE;
}

int CListCtrl::GetTopIndex() const {
    wxListCtrl* l = List();
    return l ? static_cast<int>(l->GetTopItem()) : 0;
}

BOOL CListCtrl::GetCheck(int item) const {
    wxListCtrl* l = List();
    return l && l->HasCheckBoxes() && item >= 0 && item < l->GetItemCount() && l->IsItemChecked(item) ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int item, BOOL check) {
    wxListCtrl* l = List();
    if (!l || !l->HasCheckBoxes() || item < 0 || item >= l->GetItemCount()) return FALSE;
    l->CheckItem(item, check != FALSE);
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    // The style is kept even with no window attached, and OnAttached applies it again. Only check
    // boxes and grid lines are acted on, and the previous value is returned.
    DWORD prev = m_lvExStyle;
    m_lvExStyle = exStyle;
    if (wxListCtrl* l = List()) {
        l->EnableCheckBoxes((exStyle & LVS_EX_CHECKBOXES) != 0);
        bool grid = (exStyle & LVS_EX_GRIDLINES) != 0;
        l->SetSingleStyle(wxLC_HRULES, grid);
        l->SetSingleStyle(wxLC_VRULES, grid);
    }
    return prev;
}

BOOL CListCtrl::RedrawItems(int first, int last) {
    wxListCtrl* l = List();
    // The range is clamped to the existing rows: with 10 rows, (-3, 20) redraws rows 0 to 9. An
    // empty list or a reversed range gives FALSE.
    if (!l || l->GetItemCount() == 0) return FALSE;
    int n = l->GetItemCount();
    if (first < 0) first = 0;
    if (last >= n) last = n - 1;
    if (first > last) return FALSE;
    l->RefreshItems(first, last);
    return TRUE;
}

void CListCtrl::SetRedraw(BOOL redraw) {
    wxListCtrl* l = List();
    if (!l) return;
    // Calls nest: each FALSE raises m_freeze and only the first one freezes, while each TRUE
    // lowers it and the last one thaws. A TRUE at zero is ignored.
    if (!redraw) {
        if (m_freeze++ == 0) l->Freeze();
    } else if (m_freeze > 0) {
        if (--m_freeze == 0) l->Thaw();
    }
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() { return &m_headerWrap; }

void CListCtrl::SetRowHeight(int pixels) {
    wxListCtrl* l = List();
    if (!l || pixels < 1) return;
    // The list takes ownership of the image list through AssignImageList, replacing any earlier
    // small image list.
    auto* images = new wxImageList(1, pixels, false, 1);
    images->Add(wxBitmap(1, pixels));
    l->AssignImageList(images, wxIMAGE_LIST_SMALL);
}

void CListCtrl::EditLabel(int item) {
    if (wxListCtrl* l = List()) l->EditLabel(item);
}

int CListCtrl::HitTest(POINT pt) const {
    wxListCtrl* l = List();
    if (!l) return -1;
    int flags = 0;
    long i = l->HitTest(wxPoint(pt.x, pt.y), flags);
    // A point on no item, such as one below the last row, gives -1.
    return (i >= 0 && (flags & wxLIST_HITTEST_ONITEM)) ? static_cast<int>(i) : -1;
}

void CListCtrl::OnAttached() {
    CWnd::OnAttached();
    wxListCtrl* l = List();
    if (!l) return;
    // The header wrapper reads this list until OnDetaching unlinks it.
    m_headerWrap.SetList(l);
    wxEvtHandler* h = EventHook();
    // changed builds a handler that passes one toolkit state event to the parent as
    // LVN_ITEMCHANGED, with the given state turned on or off.
    auto changed = [this](UINT wxState, bool on) {
        return [this, wxState, on](wxListEvent& e) {
            e.Skip();
            NMLISTVIEW nm;
            nm.iItem = static_cast<int>(e.GetIndex());
            UINT s = LvStateFromWx(static_cast<long>(wxState));
            nm.uNewState = on ? s : 0;
            nm.uOldState = on ? 0 : s;
            nm.uChanged = LVIF_STATE;
            NotifyParent(LVN_ITEMCHANGED, &nm.hdr);
        };
    };
    if (auto* owned = dynamic_cast<vrwx::OwnerDataList*>(l)) {
        // m_self lets queued reports check that the list still exists. Both vectors start
        // unselected at the current count, and the drawing callbacks are routed to the owner.
        m_self = std::make_shared<CListCtrl*>(this);
        m_reportedSel.assign(static_cast<size_t>(l->GetItemCount()), 0);
        m_shownSel.assign(static_cast<size_t>(l->GetItemCount()), 0);
        owned->texts = [this](int row, int column) { return m_ownerTexts ? m_ownerTexts(row, column) : CString(); };
        owned->colors = [this](int row, COLORREF* back, COLORREF* text) {
            return OwnerDataRowColors(row, back, text);
        };
        // The toolkit's event names one row, or none when it changed many.
        auto selection = [this](wxListEvent& e) {
            e.Skip();
            // A change the program makes itself leaves the cache trusted, while one from the user
            // marks it stale.
            if (!m_quietSel && !m_settingSel) m_shownStale = true;
            if (e.GetIndex() >= 0)
                ReportSelectionChange(static_cast<int>(e.GetIndex()));
            else
                ReportSelectionChanges();
            // A later full pass also catches rows the toolkit changed without an event.
            ReportSelectionChangesLater();
        };
        h->Bind(wxEVT_LIST_ITEM_SELECTED, selection);
        h->Bind(wxEVT_LIST_ITEM_DESELECTED, selection);
        // A Shift+click or Shift+arrow focuses a row, then selects the
        // range up to it with no event at all.
        h->Bind(wxEVT_LIST_ITEM_FOCUSED, [this, focused = changed(wxLIST_STATE_FOCUSED, true)](wxListEvent& e) {
            if (!m_quietSel) {
                if (!m_settingSel) m_shownStale = true;
                focused(e);
            }
            ReportSelectionChangesLater();
        });
    } else {
        h->Bind(wxEVT_LIST_ITEM_SELECTED, changed(wxLIST_STATE_SELECTED, true));
        h->Bind(wxEVT_LIST_ITEM_DESELECTED, changed(wxLIST_STATE_SELECTED, false));
        h->Bind(wxEVT_LIST_ITEM_FOCUSED, changed(wxLIST_STATE_FOCUSED, true));
    }
    h->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
        e.Skip();
        NMLVKEYDOWN nm;
        // The toolkit's key code is turned into a virtual key for LVN_KEYDOWN.
        nm.wVKey = static_cast<WORD>(VirtualKeyFromWx(e.GetKeyCode()));
        NotifyParent(LVN_KEYDOWN, &nm.hdr);
    });
    h->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnColumnClick(e.GetColumn()); });
    h->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent& e) {
        NMLVDISPINFOW nm;
        nm.item.iItem = static_cast<int>(e.GetIndex());
        // A nonzero answer from the parent vetoes the edit.
        if (NotifyParent(LVN_BEGINLABELEDITW, &nm.hdr) != 0) e.Veto();
    });
    h->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
        NMLVDISPINFOW nm;
        nm.item.iItem = static_cast<int>(e.GetIndex());
        nm.item.mask = LVIF_TEXT;
        std::wstring text = e.GetLabel().ToStdWstring();
        // A cancelled edit sends a null text. pszText points into text, which lives until
        // NotifyParent returns, and a zero answer vetoes the new label.
        nm.item.pszText = e.IsEditCancelled() ? nullptr : text.data();
        nm.item.cchTextMax = static_cast<int>(text.size() + 1);
        if (NotifyParent(LVN_ENDLABELEDITW, &nm.hdr) == 0) e.Veto();
    });
    // Mouse events arrive at the rows child window, so the handler is bound there. With no such
    // child, no NM_ click notices are sent.
    if (wxWindow* rows = vrwx::ListRowsWindow(l)) {
        auto* mouse = new ListMouse(this);
        m_mouse.reset(mouse);
        rows->Bind(wxEVT_LEFT_DCLICK, &ListMouse::OnLeftDClick, mouse);
        rows->Bind(wxEVT_RIGHT_UP, &ListMouse::OnRightUp, mouse);
        rows->Bind(wxEVT_LEFT_DOWN, &ListMouse::OnLeftDown, mouse);
    }
    // A style set before attaching is applied to the new window here.
    if (m_lvExStyle) SetExtendedStyle(m_lvExStyle);
}

void CListCtrl::OnDetaching() {
    // The order matters: the callbacks are cleared so drawing no longer reaches this object, and
    // m_self is nulled so queued reports stop. The mouse handler and the header link go next,
    // before the base detaches.
    if (auto* owned = dynamic_cast<vrwx::OwnerDataList*>(List())) {
        owned->texts = nullptr;
        owned->colors = nullptr;
    }
    if (m_self) *m_self = nullptr;
    m_self.reset();
    m_mouse.reset();  // unbinds itself from the rows window
    m_headerWrap.SetList(nullptr);
    CWnd::OnDetaching();
}

void CListCtrl::OnColumnClick(int column) {
    NMLISTVIEW nm;
    // iItem -1 marks that no row is involved, only the column in iSubItem.
    nm.iItem = -1;
    nm.iSubItem = column;
    NotifyParent(LVN_COLUMNCLICK, &nm.hdr);
}

void CListCtrl::SendMouseNotify(UINT code, NMITEMACTIVATE& nm) { NotifyParent(code, &nm.hdr); }

void CListCtrl::DeselectBeforeClick(int row, bool shift) {
    wxListCtrl* l = List();
    // Selected rows outside the range the click will select are cleared: just row for a plain
    // click, or focus to row for a Shift+click. With rows 1 and 7 selected, focus on 2 and a
    // Shift+click on 5, only 1 and 7 are cleared. Single-selection lists and clicks on no row are
    // left alone.
    if (!l || row < 0 || l->HasFlag(wxLC_SINGLE_SEL)) return;
    long from = row, to = row;
    if (shift) {
        const long anchor = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (anchor >= 0) {
            from = std::min<long>(anchor, row);
            to = std::max<long>(anchor, row);
        }
    } else if (l->GetItemState(row, wxLIST_STATE_SELECTED)) {
        return;  // the toolkit's list selects it alone when the button is released
    }
    for (long i = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (i < from || i > to) l->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    m_shownStale = true;  // the click goes on in the toolkit's list
}
