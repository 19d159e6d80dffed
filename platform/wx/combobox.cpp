/*
 * Runs a Win32 combo box over a wx control that is either an editable wxComboBox or a wxChoice,
 * reached for item calls through its wxItemContainer side. Every change made from code raises
 * m_settingFromCode around it, so the handlers bound in OnAttached can tell such changes from the
 * user's and report only the latter to the parent. Calls on a window without an item container
 * return -1, 0 or an empty string.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CComboBox

wxItemContainer* CComboBox::Items() const { return dynamic_cast<wxItemContainer*>(GetWxWindow()); }

namespace vrwx {

// A combo box measures its natural height only once it is shown: it grows
// to it then (never shrinks).
void FitComboHeight(wxWindow* w) {
    if (!w) return;
    // The cached best size is dropped so the height is measured anew; with wxSIZE_USE_EXISTING,
    // each -1 keeps the current x, y or width and only the height changes.
    w->InvalidateBestSize();
    int best = w->GetBestSize().y;
    if (w->GetSize().y < best) w->SetSize(-1, -1, -1, best, wxSIZE_USE_EXISTING);
}

}  // namespace vrwx

int CComboBox::AddString(LPCWSTR text) { return InsertItem(Items(), -1, text); }

int CComboBox::InsertString(int index, LPCWSTR text) { return InsertItem(Items(), index, text); }

int CComboBox::DeleteString(UINT index) { return DeleteItem(Items(), index); }

void CComboBox::ResetContent() {
    if (wxItemContainer* c = Items()) {
        m_settingFromCode = true;
        c->Clear();
        m_settingFromCode = false;
    }
}

int CComboBox::GetCount() const {
    wxItemContainer* c = Items();
    return c ? static_cast<int>(c->GetCount()) : 0;
}

int CComboBox::GetCurSel() const {
    wxItemContainer* c = Items();
    return c ? c->GetSelection() : -1;
}

int CComboBox::SetCurSel(int index) {
    wxItemContainer* c = Items();
    if (!c) return -1;
    // Any index outside 0..count-1, -1 included, clears the selection and returns -1.
    if (index < 0 || index >= static_cast<int>(c->GetCount())) {
        m_settingFromCode = true;
        c->SetSelection(wxNOT_FOUND);
        m_settingFromCode = false;
        return -1;
    }
    m_settingFromCode = true;
    c->SetSelection(index);
    m_settingFromCode = false;
    return index;
}

void CComboBox::GetLBText(int index, CString& out) const { out = GetLBText(index); }

CString CComboBox::GetLBText(int index) const {
    wxItemContainer* c = Items();
    // With no container or an index out of range the text is empty, so GetLBTextLen gives 0.
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount())) return CString();
    return CString(c->GetString(static_cast<unsigned>(index)).ToStdWstring());
}

int CComboBox::GetLBTextLen(int index) const { return GetLBText(index).GetLength(); }

int CComboBox::SetItemData(int index, DWORD_PTR data) { return SetItemDataOn(Items(), index, data); }

DWORD_PTR CComboBox::GetItemData(int index) const { return GetItemDataOn(Items(), index); }

int CComboBox::FindStringExact(int startAfter, LPCWSTR text) const { return FindItem(Items(), startAfter, text, false); }

int CComboBox::SelectString(int startAfter, LPCWSTR text) {
    const int i = FindItem(Items(), startAfter, text, true);
    // With no match the selection stays as it was; with a match SetCurSel moves it without
    // notifying the parent.
    return i < 0 ? -1 : SetCurSel(i);
}

void CComboBox::SetWindowText(LPCWSTR text) {
    m_settingFromCode = true;
    // An editable box shows the text as its value, while a choice can only select an item with
    // that label; a null text counts as empty.
    if (auto* cb = dynamic_cast<wxComboBox*>(GetWxWindow()))
        cb->SetValue(wxString(text ? text : L""));
    else if (auto* ch = dynamic_cast<wxChoice*>(GetWxWindow()))
        ch->SetStringSelection(wxString(text ? text : L""));
    m_settingFromCode = false;
}

CString CComboBox::GetWindowText() const {
    if (auto* cb = dynamic_cast<wxComboBox*>(GetWxWindow())) return CString(cb->GetValue().ToStdWstring());
    if (auto* ch = dynamic_cast<wxChoice*>(GetWxWindow())) return CString(ch->GetStringSelection().ToStdWstring());
    return CString();
}

void CComboBox::OnAttached() {
    CWnd::OnAttached();
    // A selection by the user is reported twice, first as CBN_SELCHANGE and then as CBN_SELENDOK.
    auto selected = [this](wxCommandEvent&) {
        if (m_settingFromCode) return;
        NotifyParentCommand(CBN_SELCHANGE);
        NotifyParentCommand(CBN_SELENDOK);
    };
    EventHook()->Bind(wxEVT_CHOICE, selected);
    EventHook()->Bind(wxEVT_COMBOBOX, selected);
    EventHook()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_settingFromCode) return;
        // A text change that only shows the chosen item is no edit.
        if (auto* cb = dynamic_cast<wxComboBox*>(GetWxWindow())) {
            int sel = cb->GetSelection();
            // The shown text equals the selected item's label, so the event comes from the
            // selection.
            if (sel != wxNOT_FOUND && cb->GetString(static_cast<unsigned>(sel)) == cb->GetValue()) return;
        }
        NotifyParentCommand(CBN_EDITCHANGE);
    });
    EventHook()->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& e) {
        // Skip lets wx go on with its own handling of the drop-down before the parent is told.
        e.Skip();
        NotifyParentCommand(CBN_DROPDOWN);
    });
    EventHook()->Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& e) {
        e.Skip();
        NotifyParentCommand(CBN_CLOSEUP);
    });
}
