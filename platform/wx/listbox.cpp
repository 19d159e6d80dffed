/*
 * Backs the list-box classes with the toolkit's list controls. CListBox finds its wxListBox on
 * each call through List(), so a window of another type makes every call give its empty result (0,
 * -1 or nothing). Adding, deleting, item data and search go through shared helpers that are given
 * that window. Once attached, selection and double-click events reach the parent as LBN_SELCHANGE
 * and LBN_DBLCLK. CCheckListBox reads the same window as a wxCheckListBox for its check marks and
 * adds CLBN_CHKCHANGE.
 */
#include "platform/wx/controls_shared.h"

#include <wx/checklst.h>

// ---------------------------------------------------------------------
// CListBox

wxListBox* CListBox::List() const { return dynamic_cast<wxListBox*>(GetWxWindow()); }

int CListBox::AddString(LPCWSTR text) { return InsertItem(List(), -1, text); }

int CListBox::InsertString(int index, LPCWSTR text) { return InsertItem(List(), index, text); }

int CListBox::DeleteString(UINT index) { return DeleteItem(List(), index); }

void CListBox::ResetContent() {
    if (wxListBox* l = List()) l->Clear();
}

int CListBox::GetCount() const {
    wxListBox* l = List();
    return l ? static_cast<int>(l->GetCount()) : 0;
}

int CListBox::GetCurSel() const {
    wxListBox* l = List();
    return l ? l->GetSelection() : -1;
}

// An index outside 0..count-1, such as -1, clears the selection and returns -1. A valid index is
// selected and returned as given.
int CListBox::SetCurSel(int index) {
    wxListBox* l = List();
    if (!l) return -1;
    if (index < 0 || index >= static_cast<int>(l->GetCount())) {
        l->SetSelection(wxNOT_FOUND);
        return -1;
    }
    l->SetSelection(index);
    return index;
}

int CListBox::GetSel(int index) const {
    wxListBox* l = List();
    return l && index >= 0 && index < static_cast<int>(l->GetCount()) && l->IsSelected(index) ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select) {
    wxListBox* l = List();
    if (!l) return -1;
    // An index of -1 selects or deselects every row, with one call per row. Any other index must
    // be in range, or the call gives -1 and changes nothing.
    if (index == -1) {
        for (unsigned i = 0; i < l->GetCount(); ++i) l->SetSelection(static_cast<int>(i), select != FALSE);
        return 0;
    }
    if (index < 0 || index >= static_cast<int>(l->GetCount())) return -1;
    l->SetSelection(index, select != FALSE);
    return 0;
}

int CListBox::GetSelCount() const {
    wxListBox* l = List();
    if (!l) return 0;
    wxArrayInt sel;
    // GetSelections fills sel and returns how many rows are selected. Only the count is kept.
    return l->GetSelections(sel);
}

int CListBox::GetText(int index, CString& out) const {
    wxListBox* l = List();
    // out is emptied first, so it is empty on every failure. The result is the text's length, or
    // -1 for a bad index.
    out.Empty();
    if (!l || index < 0 || index >= static_cast<int>(l->GetCount())) return -1;
    out = CString(l->GetString(static_cast<unsigned>(index)).ToStdWstring());
    return out.GetLength();
}

int CListBox::SetItemData(int index, DWORD_PTR data) { return SetItemDataOn(List(), index, data); }

DWORD_PTR CListBox::GetItemData(int index) const { return GetItemDataOn(List(), index); }

int CListBox::FindStringExact(int startAfter, LPCWSTR text) const { return FindItem(List(), startAfter, text, false); }

void CListBox::OnAttached() {
    CWnd::OnAttached();
    EventHook()->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { NotifyParentCommand(LBN_SELCHANGE); });
    EventHook()->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { NotifyParentCommand(LBN_DBLCLK); });
}

// ---------------------------------------------------------------------
// CCheckListBox

namespace {
// This is null when the window is not a wxCheckListBox, which makes SetCheck do nothing and
// GetCheck give 0.
wxCheckListBox* Checks(const CListBox* l) { return dynamic_cast<wxCheckListBox*>(l->GetWxWindow()); }
}  // namespace

void CCheckListBox::SetCheck(int index, int check) {
    wxCheckListBox* l = Checks(this);
    // Any nonzero check means checked, so 2 checks the row just as 1 does.
    if (l && index >= 0 && index < static_cast<int>(l->GetCount())) l->Check(static_cast<unsigned>(index), check != 0);
}

int CCheckListBox::GetCheck(int index) const {
    wxCheckListBox* l = Checks(this);
    return l && index >= 0 && index < static_cast<int>(l->GetCount()) && l->IsChecked(static_cast<unsigned>(index)) ? 1
                                                                                                                  : 0;
}

void CCheckListBox::OnAttached() {
    // The base call binds the selection and double-click events first, so a check list reports
    // those as well as check changes.
    CListBox::OnAttached();
    EventHook()->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { NotifyParentCommand(CLBN_CHKCHANGE); });
}
