/*
 * Adapts the toolkit's widgets to the Windows common-control calls and notifications: buttons,
 * edits, combo and list boxes, progress bars, sliders, spin buttons, list views with their header,
 * trees and tooltips. Each wrapper finds its widget through GetWxWindow with a dynamic_cast and,
 * when there is none, returns the value a missing item would give (0, -1, null, FALSE or an empty
 * string). OnAttached binds toolkit events and turns them into command codes through
 * NotifyParentCommand, or into filled records through NotifyParent, where a nonzero reply can veto
 * the change. Several wrappers keep their own copies of range, style or flag state alongside the
 * widget. CreateTemplateControl builds the widget and its matching wrapper for one dialog template
 * entry, then sets the style bits and id, and attaches the wrapper last.
 */
#include "platform/wx/controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cwctype>

#include "platform/wx/datetime.h"
#include "platform/wx/dialog.h"
#include "platform/wx/logic/ctrlid.h"

namespace {

// A null b counts as the empty string, so a null search text matches only empty items.
bool EqualNoCase(const wxString& a, const wchar_t* b) { return a.CmpNoCase(wxString(b ? b : L"")) == 0; }

bool StartsNoCase(const wxString& s, const wchar_t* prefix) {
    // A null prefix is empty, so it matches every string. For example, "Apple" against "ap"
    // compares only "Ap" with "ap" and matches.
    wxString p(prefix ? prefix : L"");
    return s.Length() >= p.Length() && s.Left(p.Length()).CmpNoCase(p) == 0;
}

wxString ToCrlfFree(const wchar_t* text) {
    // Only CRLF pairs become single LF, so "a\r\nb" becomes "a\nb" and a lone CR stays.
    // CEdit::GetWindowText turns LF back into CRLF for multi-line edits.
    wxString s(text ? text : L"");
    s.Replace(L"\r\n", L"\n");
    return s;
}

// The item operations the combo box and the list box share.  c may be null
// (no window yet).

int InsertItem(wxItemContainer* c, int index, LPCWSTR text) {
    if (!c) return -1;
    // Any index outside 0..count-1, -1 included, appends instead. The index returned is the one
    // the toolkit reports for the new item.
    if (index < 0 || index >= static_cast<int>(c->GetCount())) return c->Append(wxString(text ? text : L""));
    return c->Insert(wxString(text ? text : L""), static_cast<unsigned>(index));
}

int DeleteItem(wxItemContainer* c, UINT index) {
    // The index is unsigned, so no negative value reaches here. An index past the end gives -1,
    // and a successful delete returns the number of items left.
    if (!c || index >= c->GetCount()) return -1;
    c->Delete(index);
    return static_cast<int>(c->GetCount());
}

int SetItemDataOn(wxItemContainer* c, int index, DWORD_PTR data) {
    // Out-of-range indexes return -1 and store nothing. Otherwise the value is kept as the item's
    // untyped client pointer.
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount())) return -1;
    c->SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(data));
    return 0;
}

DWORD_PTR GetItemDataOn(const wxItemContainer* c, int index) {
    // 0 comes back both for an item whose data is 0 and for a container that holds no untyped
    // client data, so a caller cannot tell the two apart.
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount()) || !c->HasClientUntypedData()) return 0;
    return reinterpret_cast<DWORD_PTR>(c->GetClientData(static_cast<unsigned>(index)));
}

// The first item after startAfter, wrapping round, whose text is text
// (prefix: starts with it), case aside; -1 if none.
int FindItem(const wxItemContainer* c, int startAfter, LPCWSTR text, bool prefix) {
    if (!c) return -1;
    // With no items the loop never runs and -1 comes back, which also avoids a modulo by zero.
    int n = static_cast<int>(c->GetCount());
    for (int k = 0; k < n; ++k) {
        // The search starts after startAfter and wraps round. With n=5 and startAfter=3 it checks
        // 4,0,1,2,3. With startAfter=-1 it checks 0..4.
        int i = (startAfter + 1 + k) % n;
        // C++ keeps the sign of a negative remainder. For example, startAfter=-3 and n=5 give
        // (-2)%5 = -2 on the first pass, which this turns into 3.
        if (i < 0) i += n;
        const wxString item = c->GetString(static_cast<unsigned>(i));
        if (prefix ? StartsNoCase(item, text) : EqualNoCase(item, text)) return i;
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------
// CButton

int CButton::GetCheck() const {
    // Only check boxes and radio buttons carry a state. Push buttons and group boxes report
    // unchecked.
    if (auto* c = dynamic_cast<wxCheckBox*>(GetWxWindow())) return c->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    if (auto* r = dynamic_cast<wxRadioButton*>(GetWxWindow())) return r->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
    // Any value other than BST_CHECKED clears the box, so the widgets hold just two states.
    if (auto* c = dynamic_cast<wxCheckBox*>(GetWxWindow())) c->SetValue(check == BST_CHECKED);
    if (auto* r = dynamic_cast<wxRadioButton*>(GetWxWindow())) r->SetValue(check == BST_CHECKED);
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handling these messages here lets a message sent to the control reach the widget's state.
    // Every other message goes to the base procedure.
    if (message == BM_GETCHECK) return GetCheck();
    if (message == BM_SETCHECK) {
        SetCheck(static_cast<int>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CButton::OnAttached() {
    CWnd::OnAttached();
    // A CButton may wrap a push button, a check box or a radio button, so one handler reports
    // BN_CLICKED for all three widget events.
    auto clicked = [this](wxCommandEvent&) { NotifyParentCommand(BN_CLICKED); };
    EventHook()->Bind(wxEVT_BUTTON, clicked);
    EventHook()->Bind(wxEVT_CHECKBOX, clicked);
    EventHook()->Bind(wxEVT_RADIOBUTTON, clicked);
}

// ---------------------------------------------------------------------
// CEdit

wxTextCtrl* CEdit::Text() const { return dynamic_cast<wxTextCtrl*>(GetWxWindow()); }

void CEdit::SetWindowText(LPCWSTR text) {
    wxTextCtrl* t = Text();
    if (!t) return;
    // The flag stays set across SetValue, so the wxEVT_TEXT that SetValue raises reaches
    // OnTextChanged with true. The version of OnTextChanged shown here ignores the flag and sends
    // EN_CHANGE either way.
    m_settingFromCode = true;
    t->SetValue(ToCrlfFree(text));
    m_settingFromCode = false;
}

CString CEdit::GetWindowText() const {
    wxTextCtrl* t = Text();
    if (!t) return CString();
    wxString s = t->GetValue();
    // This undoes ToCrlfFree for multi-line edits, so text set as "a\r\nb" reads back as "a\r\nb".
    // Selection positions from GetSel count in the toolkit's text, where each line break is one
    // character.
    if (t->IsMultiLine()) s.Replace(L"\n", L"\r\n");
    return CString(s.ToStdWstring());
}

void CEdit::SetSel(int start, int end, BOOL) {
    if (wxTextCtrl* t = Text()) {
        // The pair (0,-1) selects everything and a start of -1 clears the selection. Any other
        // pair goes to the toolkit as is.
        if (start == 0 && end == -1)
            t->SelectAll();
        else if (start == -1)
            t->SelectNone();
        else
            t->SetSelection(start, end);
    }
}

void CEdit::GetSel(int& start, int& end) const {
    // Both outputs are zeroed first, so with no widget the caller gets an empty selection at 0.
    start = end = 0;
    if (wxTextCtrl* t = Text()) {
        long a = 0, b = 0;
        t->GetSelection(&a, &b);
        start = static_cast<int>(a);
        end = static_cast<int>(b);
    }
}

void CEdit::ReplaceSel(LPCWSTR text, BOOL) {
    if (wxTextCtrl* t = Text()) t->WriteText(ToCrlfFree(text));
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    if (wxTextCtrl* t = Text()) t->SetEditable(!readOnly);
    // The ES_READONLY bit is kept in step in the wrapper's style, even with no widget, so GetStyle
    // reports the read-only state. The call always returns TRUE.
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    return TRUE;
}

void CEdit::LimitText(int chars) {
    // Zero or a negative count passes 0 to the toolkit, which removes the limit.
    if (wxTextCtrl* t = Text()) t->SetMaxLength(chars > 0 ? static_cast<unsigned long>(chars) : 0);
}

int CEdit::GetLineCount() const {
    wxTextCtrl* t = Text();
    return t ? t->GetNumberOfLines() : 0;
}

void CEdit::OnAttached() {
    CWnd::OnAttached();
    EventHook()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTextChanged(m_settingFromCode); });
}

void CEdit::OnTextChanged(bool) { NotifyParentCommand(EN_CHANGE); }

// ---------------------------------------------------------------------
// CComboBox

wxItemContainer* CComboBox::Items() const { return dynamic_cast<wxItemContainer*>(GetWxWindow()); }

namespace vrwx {

// A combo box measures its natural height only once it is shown: it grows
// to it then (never shrinks).
void FitComboHeight(wxWindow* w) {
    if (!w) return;
    // The cached best size is dropped so the measurement reflects the widget as it is now shown.
    w->InvalidateBestSize();
    int best = w->GetBestSize().y;
    // The -1 values with wxSIZE_USE_EXISTING keep the position and width and change only the
    // height.
    if (w->GetSize().y < best) w->SetSize(-1, -1, -1, best, wxSIZE_USE_EXISTING);
}

}  // namespace vrwx

int CComboBox::AddString(LPCWSTR text) { return InsertItem(Items(), -1, text); }

int CComboBox::InsertString(int index, LPCWSTR text) { return InsertItem(Items(), index, text); }

int CComboBox::DeleteString(UINT index) { return DeleteItem(Items(), index); }

void CComboBox::ResetContent() {
    if (wxItemContainer* c = Items()) {
        // Clearing can raise selection or text events; the flag makes the bound handlers drop
        // them, so the parent gets no notification for this.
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
    // Any out-of-range index, -1 included, clears the selection and returns -1. Both paths raise
    // the flag so the parent hears of no program-made change.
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

// An index outside the list gives an empty string, so GetLBTextLen gives 0, not -1, for such an
// index.
CString CComboBox::GetLBText(int index) const {
    wxItemContainer* c = Items();
    if (!c || index < 0 || index >= static_cast<int>(c->GetCount())) return CString();
    return CString(c->GetString(static_cast<unsigned>(index)).ToStdWstring());
}

int CComboBox::GetLBTextLen(int index) const { return GetLBText(index).GetLength(); }

int CComboBox::SetItemData(int index, DWORD_PTR data) { return SetItemDataOn(Items(), index, data); }

DWORD_PTR CComboBox::GetItemData(int index) const { return GetItemDataOn(Items(), index); }

int CComboBox::FindStringExact(int startAfter, LPCWSTR text) const { return FindItem(Items(), startAfter, text, false); }

int CComboBox::SelectString(int startAfter, LPCWSTR text) {
    // This is a case-blind prefix match that wraps from startAfter+1, while FindStringExact needs
    // the whole text. A hit is selected through SetCurSel, which sends no notification.
    const int i = FindItem(Items(), startAfter, text, true);
    return i < 0 ? -1 : SetCurSel(i);
}

void CComboBox::SetWindowText(LPCWSTR text) {
    // An editable combo takes the text as typed. A drop-down list without an edit field can only
    // show an item, so the text is used to select the item with that string.
    m_settingFromCode = true;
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
    auto selected = [this](wxCommandEvent&) {
        // Changes made by the program are dropped. A choice made by the user sends CBN_SELCHANGE
        // and then CBN_SELENDOK, in that order.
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
            // When the edit field shows exactly the selected item's string, the text came from
            // choosing that item, not from typing, so no CBN_EDITCHANGE is sent.
            int sel = cb->GetSelection();
            if (sel != wxNOT_FOUND && cb->GetString(static_cast<unsigned>(sel)) == cb->GetValue()) return;
        }
        NotifyParentCommand(CBN_EDITCHANGE);
    });
    EventHook()->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& e) {
        // Skip lets the toolkit go on with its own handling of the drop-down and close-up events.
        e.Skip();
        NotifyParentCommand(CBN_DROPDOWN);
    });
    EventHook()->Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& e) {
        e.Skip();
        NotifyParentCommand(CBN_CLOSEUP);
    });
}

// ---------------------------------------------------------------------
// CListBox

wxListBox* CListBox::List() const { return dynamic_cast<wxListBox*>(GetWxWindow()); }

int CListBox::AddString(LPCWSTR text) { return InsertItem(List(), -1, text); }

int CListBox::InsertString(int index, LPCWSTR text) { return InsertItem(List(), index, text); }

int CListBox::DeleteString(UINT index) { return DeleteItem(List(), index); }

void CListBox::ResetContent() {
    // Unlike the combo box, clearing here raises no flag; the bound list box handlers react only
    // to selection and double-click events.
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
    // The result is 1 or 0. An index outside the list reads as 0.
    return l && index >= 0 && index < static_cast<int>(l->GetCount()) && l->IsSelected(index) ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select) {
    wxListBox* l = List();
    if (!l) return -1;
    // An index of -1 applies the state to every item in turn. An index of -1 or a valid one
    // returns 0, and any other bad index returns -1.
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
    // GetSelections fills the array and returns its size; only the count is used.
    return l->GetSelections(sel);
}

int CListBox::GetText(int index, CString& out) const {
    wxListBox* l = List();
    // out is emptied before the range check, so a bad index leaves an empty string, not stale
    // text, and returns -1.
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
// CProgressCtrl

void CProgressCtrl::Apply() {
    auto* g = dynamic_cast<wxGauge*>(GetWxWindow());
    if (!g) return;
    // The gauge counts from zero, so both the range and the value are shifted by m_lower. For
    // example, lower 10, upper 50 and pos 30 give range 40 and value 20. An empty or inverted
    // range becomes 1, so lower = upper = 5 gives range 1 and value 0.
    int range = m_upper - m_lower;
    if (range < 1) range = 1;
    g->SetRange(range);
    int v = m_pos - m_lower;
    // This clamps to 0..range once more because the range may have been raised to 1 above.
    g->SetValue(v < 0 ? 0 : (v > range ? range : v));
    // The bar shows its position at once, as the native control does,
    // even while its user keeps the event loop waiting.
    g->Update();
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    Apply();
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CProgressCtrl::SetPos(int pos) {
    int prev = m_pos;
    // The position is clamped to the range whichever order the bounds came in. With lower 50 and
    // upper 10, SetPos(70) stores 50.
    int lo = m_lower < m_upper ? m_lower : m_upper;
    int hi = m_lower < m_upper ? m_upper : m_lower;
    m_pos = pos < lo ? lo : (pos > hi ? hi : pos);
    Apply();
    return prev;
}

int CProgressCtrl::GetPos() const { return m_pos; }

// The delta is added first, then SetPos clamps the sum; the return value is the position before
// the move.
int CProgressCtrl::OffsetPos(int delta) { return SetPos(m_pos + delta); }

int CProgressCtrl::SetStep(int step) {
    int prev = m_step;
    m_step = step;
    return prev;
}

int CProgressCtrl::StepIt() {
    int prev = m_pos;
    int next = m_pos + m_step;
    // The overshoot carries past the lower bound. With range 0..100, step 10 and pos 95, next is
    // 105, which becomes 0+5 = 5. A negative step never wraps; SetPos clamps it at the lower end.
    if (next > m_upper) next = m_lower + (next - m_upper);  // wraps, as the native bar does
    SetPos(next);
    return prev;
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE: {
            int prevLo = m_lower, prevHi = m_upper;
            // The two 16-bit halves go through SHORT, so they are sign-extended; a half holding
            // 0xFFFF becomes -1. The previous range comes back packed the same way, each bound cut
            // to 16 bits.
            SetRange32(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
            return MAKELONG(static_cast<WORD>(prevLo), static_cast<WORD>(prevHi));
        }
        case PBM_SETRANGE32: {
            int prevLo = m_lower, prevHi = m_upper;
            SetRange32(static_cast<int>(wParam), static_cast<int>(lParam));
            return MAKELONG(static_cast<WORD>(prevLo), static_cast<WORD>(prevHi));
        }
        case PBM_SETPOS: return SetPos(static_cast<int>(wParam));
        case PBM_DELTAPOS: return OffsetPos(static_cast<int>(wParam));
        case PBM_SETSTEP: return SetStep(static_cast<int>(wParam));
        case PBM_STEPIT: return StepIt();
        case PBM_GETPOS: return m_pos;
        // A nonzero wParam asks for the lower bound, zero for the upper one.
        case PBM_GETRANGE: return wParam ? m_lower : m_upper;
        default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------
// CSliderCtrl

wxSlider* CSliderCtrl::Slider() const { return dynamic_cast<wxSlider*>(GetWxWindow()); }

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
    m_min = minPos;
    m_max = maxPos;
    // The toolkit slider needs max above min, so an empty or inverted range reaches it as
    // min..min+1. For example, SetRange(5,5) gives the toolkit 5..6, while m_min and m_max keep
    // what was asked.
    if (wxSlider* s = Slider()) s->SetRange(minPos, maxPos > minPos ? maxPos : minPos + 1);
}

void CSliderCtrl::SetPos(int pos) {
    // The clamp uses the stored bounds, not the toolkit's, so SetRange(5,5) then SetPos(6) sets 5.
    if (wxSlider* s = Slider()) s->SetValue(pos < m_min ? m_min : (pos > m_max ? m_max : pos));
}

int CSliderCtrl::GetPos() const {
    wxSlider* s = Slider();
    // With no widget the position reads as the stored minimum.
    return s ? s->GetValue() : m_min;
}

void CSliderCtrl::SetTicFreq(int freq) {
    if (wxSlider* s = Slider()) s->SetTickFreq(freq);
}

int CSliderCtrl::SetPageSize(int size) {
    wxSlider* s = Slider();
    if (!s) return 0;
    int prev = s->GetPageSize();
    s->SetPageSize(size);
    return prev;
}

int CSliderCtrl::GetPageSize() const {
    wxSlider* s = Slider();
    return s ? s->GetPageSize() : 0;
}

int CSliderCtrl::SetLineSize(int size) {
    wxSlider* s = Slider();
    if (!s) return 0;
    int prev = s->GetLineSize();
    s->SetLineSize(size);
    return prev;
}

int CSliderCtrl::GetLineSize() const {
    wxSlider* s = Slider();
    return s ? s->GetLineSize() : 0;
}

void CSliderCtrl::SetSelection(int start, int end) {
    m_selStart = start;
    m_selEnd = end;
    if (wxSlider* s = Slider()) s->SetSelection(start, end);
}

void CSliderCtrl::ClearSel(BOOL) {
    m_selStart = m_selEnd = 0;
    if (wxSlider* s = Slider()) s->ClearSel();
}

void CSliderCtrl::Scroll(UINT code) {
    CWnd* parent = GetParent();
    if (!parent) return;
    // TBS_VERT chooses WM_VSCROLL. The low word of wParam carries the code, the high word the
    // position cut to 16 bits, and lParam the control's handle, as the parent expects from a
    // native trackbar.
    UINT msg = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    parent->SendMessage(msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(GetPos())),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSliderCtrl::OnAttached() {
    CWnd::OnAttached();
    if (wxSlider* s = Slider()) {
        // The stored range takes the widget's own range on attach. A template slider starts at
        // 0..100, so m_min is 0 and m_max is 100.
        m_min = s->GetMin();
        m_max = s->GetMax();
    }
    wxEvtHandler* h = EventHook();
    auto one = [this](UINT code) {
        return [this, code](wxScrollEvent& e) {
            // Skip lets the slider itself still move. Every step other than thumb tracking is
            // followed by TB_ENDTRACK; a drag is closed by the release handler instead.
            e.Skip();
            Scroll(code);
            if (code != TB_THUMBTRACK) Scroll(TB_ENDTRACK);
        };
    };
    h->Bind(wxEVT_SCROLL_THUMBTRACK, one(TB_THUMBTRACK));
    h->Bind(wxEVT_SCROLL_LINEUP, one(TB_LINEUP));
    h->Bind(wxEVT_SCROLL_LINEDOWN, one(TB_LINEDOWN));
    h->Bind(wxEVT_SCROLL_PAGEUP, one(TB_PAGEUP));
    h->Bind(wxEVT_SCROLL_PAGEDOWN, one(TB_PAGEDOWN));
    h->Bind(wxEVT_SCROLL_TOP, one(TB_TOP));
    h->Bind(wxEVT_SCROLL_BOTTOM, one(TB_BOTTOM));
    h->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
        e.Skip();
        // A released thumb sends three things in order: its final position, the end of tracking,
        // and NM_RELEASEDCAPTURE as a notify record.
        Scroll(TB_THUMBPOSITION);
        Scroll(TB_ENDTRACK);
        NMHDR hdr;
        NotifyParent(NM_RELEASEDCAPTURE, &hdr);
    });
}

// ---------------------------------------------------------------------
// CSpinButtonCtrl

wxSpinButton* CSpinButtonCtrl::Spin() const { return dynamic_cast<wxSpinButton*>(GetWxWindow()); }

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // The toolkit gets the bounds in ascending order, while GetRange32 returns them in the order
    // they were set.
    if (wxSpinButton* s = Spin()) s->SetRange(lower < upper ? lower : upper, lower < upper ? upper : lower);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos(int pos) {
    // The previous position is read before the change. The buddy is then written from GetPos, so
    // it shows the value the widget holds after SetValue.
    int prev = GetPos();
    if (wxSpinButton* s = Spin()) s->SetValue(pos);
    if (m_buddy && (GetStyle() & UDS_SETBUDDYINT)) {
        CString t;
        t.Format(L"%d", GetPos());
        m_buddy->SetWindowText(t.c_str());
    }
    return prev;
}

int CSpinButtonCtrl::GetPos() const {
    wxSpinButton* s = Spin();
    return s ? s->GetValue() : m_lower;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    CWnd* prev = m_buddy;
    // Setting a buddy only stores it; its text changes on the next SetPos or spin.
    m_buddy = buddy;
    return prev;
}

void CSpinButtonCtrl::Step(int delta) {
    if (m_buddy && (GetStyle() & UDS_SETBUDDYINT)) {
        CString t;
        t.Format(L"%d", GetPos());
        m_buddy->SetWindowText(t.c_str());
    }
    (void)delta;
    CWnd* parent = GetParent();
    if (parent) {
        // The scroll message is sent after the buddy text is updated, so a parent reading the
        // buddy in its handler sees the new number. UDS_HORZ chooses WM_HSCROLL, and the position
        // goes in the high word, cut to 16 bits.
        UINT msg = (GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        parent->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(GetPos())),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CSpinButtonCtrl::OnAttached() {
    CWnd::OnAttached();
    // As with the slider, the stored range takes the widget's range when it is attached.
    if (wxSpinButton* s = Spin()) {
        m_lower = s->GetMin();
        m_upper = s->GetMax();
    }
    auto before = [this](int delta) {
        return [this, delta](wxSpinEvent& e) {
            // UDN_DELTAPOS goes out before the widget moves. iPos is the current position and
            // iDelta is +1 or -1 by direction. A nonzero reply vetoes the step.
            NMUPDOWN nm;
            nm.iPos = GetPos();
            nm.iDelta = delta;
            if (NotifyParent(UDN_DELTAPOS, &nm.hdr) != 0) e.Veto();
        };
    };
    EventHook()->Bind(wxEVT_SPIN_UP, before(+1));
    EventHook()->Bind(wxEVT_SPIN_DOWN, before(-1));
    EventHook()->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
        // Once the value has changed, Step updates the buddy and sends the parent the scroll
        // message.
        e.Skip();
        Step(0);
    });
}

// ---------------------------------------------------------------------
// CHeaderCtrl

int CHeaderCtrl::GetItemCount() const { return m_list ? m_list->GetColumnCount() : 0; }

// The header is a view onto the columns of the list given by SetList. With no list, a null record
// or a column outside 0..count-1, it returns FALSE and writes nothing.
BOOL CHeaderCtrl::GetItem(int index, HDITEMW* item) const {
    if (!m_list || !item || index < 0 || index >= m_list->GetColumnCount()) return FALSE;
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    m_list->GetColumn(index, col);
    if (item->mask & HDI_WIDTH) item->cxy = m_list->GetColumnWidth(index);
    if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::wstring t = col.GetText().ToStdWstring();
        // At most cchTextMax-1 characters are copied, then a terminating zero. With cchTextMax 4
        // and heading "Name" the buffer gets "Nam". A null buffer or a size of zero or less skips
        // the text.
        size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
        t.copy(item->pszText, n);
        item->pszText[n] = 0;
    }
    if (item->mask & HDI_FORMAT) {
        int f = HDF_LEFT;
        if (col.GetAlign() == wxLIST_FORMAT_RIGHT) f = HDF_RIGHT;
        if (col.GetAlign() == wxLIST_FORMAT_CENTRE) f = HDF_CENTER;
        // HDF_OWNERDRAW is added to every reported format. Any alignment other than right or
        // centre reads as HDF_LEFT.
        item->fmt = f | HDF_OWNERDRAW;
    }
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEMW* item) {
    if (!m_list || !item || index < 0 || index >= m_list->GetColumnCount()) return FALSE;
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    // The column's current text and format are read first, so SetColumn keeps the fields that the
    // mask leaves out.
    m_list->GetColumn(index, col);
    if (item->mask & HDI_TEXT) col.SetText(wxString(item->pszText ? item->pszText : L""));
    if (item->mask & HDI_FORMAT) {
        int j = item->fmt & HDF_JUSTIFYMASK;
        col.SetAlign(j == HDF_RIGHT ? wxLIST_FORMAT_RIGHT : (j == HDF_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT));
    }
    m_list->SetColumn(index, col);
    // The width is applied on its own after the other fields.
    if (item->mask & HDI_WIDTH) m_list->SetColumnWidth(index, item->cxy);
    return TRUE;
}

// ---------------------------------------------------------------------
// CListCtrl

namespace {

long WxStateFromLv(UINT s) {
    // Only the four bits mapped here cross over; any other state bit is dropped, in this direction
    // and in LvStateFromWx.
    long w = 0;
    if (s & LVIS_SELECTED) w |= wxLIST_STATE_SELECTED;
    if (s & LVIS_FOCUSED) w |= wxLIST_STATE_FOCUSED;
    if (s & LVIS_CUT) w |= wxLIST_STATE_CUT;
    if (s & LVIS_DROPHILITED) w |= wxLIST_STATE_DROPHILITED;
    return w;
}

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
    // The rows child is found by its class name. Failing that, the list's own main-window member
    // is matched. The result is null when neither is found.
    for (wxWindow* c : l->GetChildren())
        if (c->GetClassInfo() && wxString(c->GetClassInfo()->GetClassName()) == wxS("wxListMainWindow")) return c;
    for (wxWindow* c : l->GetChildren())
        if (static_cast<void*>(c) == static_cast<void*>(l->m_mainWin)) return c;
    return nullptr;
}

wxWindow* ListHeaderWindow(wxListCtrl* l) {
    if (!l) return nullptr;
    // This is the same two-step search as ListRowsWindow, for the header child.
    for (wxWindow* c : l->GetChildren())
        if (c->GetClassInfo() && wxString(c->GetClassInfo()->GetClassName()) == wxS("wxListHeaderWindow")) return c;
    for (wxWindow* c : l->GetChildren())
        if (static_cast<void*>(c) == static_cast<void*>(l->m_headerWin)) return c;
    return nullptr;
}

}  // namespace vrwx

namespace {

// Mouse clicks over the rows of a list (the rows live in a child window).
class ListMouse : public wxEvtHandler {
public:
    // The owner holds this handler in m_mouse and destroys it on detach. Its handlers are bound to
    // the rows child, not to the list itself.
    explicit ListMouse(CListCtrl* owner) : m_owner(owner) {}
    void Send(wxMouseEvent& e, UINT code) {
        // Skip lets the toolkit still act on the click, for selection and focus.
        e.Skip();
        wxListCtrl* l = m_owner->List();
        if (!l) return;
        wxWindow* src = dynamic_cast<wxWindow*>(e.GetEventObject());
        // The click arrives in the coordinates of the window it fell on. It goes through screen
        // coordinates into the list's client coordinates, which is what HitTest is given.
        wxPoint inList = src ? l->ScreenToClient(src->ClientToScreen(e.GetPosition())) : e.GetPosition();
        NMITEMACTIVATE nm;
        // iItem is -1 when the click is not on any row.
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
        // Ctrl+click is left to the toolkit's own toggling; plain clicks and Shift+clicks first
        // drop rows that the native control would not keep.
        if (l && src && !e.ControlDown()) {
            const wxPoint inList = l->ScreenToClient(src->ClientToScreen(e.GetPosition()));
            m_owner->DeselectBeforeClick(m_owner->HitTest(POINT{inList.x, inList.y}), e.ShiftDown());
        }
        // NM_CLICK goes out after any pruning, so the parent sees the selection that this click
        // leaves.
        Send(e, NM_CLICK);
    }
    CListCtrl* m_owner;
};

}  // namespace

wxListCtrl* CListCtrl::List() const { return dynamic_cast<wxListCtrl*>(GetWxWindow()); }

int CListCtrl::InsertColumn(int col, LPCWSTR heading, int format, int width, int) {
    wxListCtrl* l = List();
    if (!l) return -1;
    // Any format other than right or centre becomes left-aligned.
    wxListColumnFormat f = format == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT
                                                   : (format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
    // A negative width becomes 80 pixels. The result is the index the toolkit gives the new
    // column.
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
    // The index is clamped to 0..count. With 3 items, 10 becomes 3 (appended) and -4 becomes 0
    // (prepended).
    if (item < 0) item = 0;
    if (item > l->GetItemCount()) item = l->GetItemCount();
    return static_cast<int>(l->InsertItem(item, wxString(text ? text : L"")));
}

int CListCtrl::InsertItem(const LVITEMW* item) {
    if (!item) return -1;
    // Without LVIF_TEXT the row is made with empty text.
    int i = InsertItem(item->iItem, (item->mask & LVIF_TEXT) ? item->pszText : L"");
    if (i < 0) return i;
    // The remaining fields go through SetItem on the new row, with the text bit cleared so the
    // text is not set twice and with subitem 0, since the row is new.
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
    return l->SetItem(item, subItem, wxString(text ? text : L"")) ? TRUE : FALSE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    wxListCtrl* l = List();
    // A row outside the list, or a failed read, gives an empty string.
    if (!l || item < 0 || item >= l->GetItemCount()) return CString();
    wxListItem info;
    info.SetId(item);
    info.SetColumn(subItem);
    info.SetMask(wxLIST_MASK_TEXT);
    if (!l->GetItem(info)) return CString();
    return CString(info.GetText().ToStdWstring());
}

BOOL CListCtrl::SetItem(const LVITEMW* item) {
    wxListCtrl* l = List();
    if (!l || !item || item->iItem < 0 || item->iItem >= l->GetItemCount()) return FALSE;
    // Each masked field is applied on its own. The call returns TRUE once the row is valid, even
    // if setting the text fails.
    if (item->mask & LVIF_TEXT) SetItemText(item->iItem, item->iSubItem, item->pszText);
    if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
    if (item->mask & LVIF_PARAM) l->SetItemPtrData(item->iItem, static_cast<wxUIntPtr>(item->lParam));
    if (item->mask & LVIF_IMAGE) l->SetItemImage(item->iItem, item->iImage);
    return TRUE;
}

BOOL CListCtrl::GetItem(LVITEMW* item) const {
    wxListCtrl* l = List();
    if (!l || !item || item->iItem < 0 || item->iItem >= l->GetItemCount()) return FALSE;
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::wstring t = GetItemText(item->iItem, item->iSubItem);
        // This uses the same truncation as the header: at most cchTextMax-1 characters and then a
        // zero.
        size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
        t.copy(item->pszText, n);
        item->pszText[n] = 0;
    }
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
    return l && item >= 0 && item < l->GetItemCount() && l->DeleteItem(item) ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteAllItems() {
    wxListCtrl* l = List();
    return l && l->DeleteAllItems() ? TRUE : FALSE;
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
    // The POSITION holds index+1, so row 0 is not mistaken for the null end marker. If row 0 is
    // the first selected row, the result is 1.
    return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    wxListCtrl* l = List();
    // The current index is decoded from pos, which then advances to the next selected row after
    // it. With rows 1 and 4 selected, pos 2 returns 1 and sets pos to 5; the next call returns 4
    // and sets pos to null.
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
    // With neither flag the next row in any state comes back. An item of -1 starts the search from
    // the first row.
    long state = wxLIST_STATE_DONTCARE;
    if (flags & LVNI_SELECTED) state |= wxLIST_STATE_SELECTED;
    if (flags & LVNI_FOCUSED) state |= wxLIST_STATE_FOCUSED;
    return static_cast<int>(l->GetNextItem(item, wxLIST_NEXT_ALL, state));
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    wxListCtrl* l = List();
    if (!l) return FALSE;
    auto one = [&](int i) {
        long wmask = WxStateFromLv(mask);
        // The toolkit state is set only when the mask holds one of the four mapped bits.
        if (wmask) l->SetItemState(i, WxStateFromLv(state), wmask);
        // The state-image field sits in bits 12 and up. An index of 2 checks the row and any other
        // value unchecks it; this applies only to lists showing check boxes.
        if ((mask & LVIS_STATEIMAGEMASK) && l->HasCheckBoxes()) l->CheckItem(i, ((state & LVIS_STATEIMAGEMASK) >> 12) == 2);
    };
    // An item of -1 applies the state to every row and returns TRUE, even when the list is empty.
    if (item == -1) {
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
    UINT s = LvStateFromWx(l->GetItemState(item, WxStateFromLv(mask)));
    // Check boxes read back as state image 2 when checked and 1 when not, matching what
    // SetItemState takes.
    if ((mask & LVIS_STATEIMAGEMASK) && l->HasCheckBoxes()) s |= (l->IsItemChecked(item) ? 2u : 1u) << 12;
    // The final mask means no bit outside what was asked for is returned.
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
    DWORD prev = m_lvExStyle;
    // The style is stored even when there is no widget, so OnAttached can apply it later. Only
    // check boxes and grid lines reach the toolkit; other bits are only kept here.
    m_lvExStyle = exStyle;
    if (wxListCtrl* l = List()) {
        l->EnableCheckBoxes((exStyle & LVS_EX_CHECKBOXES) != 0);
        bool grid = (exStyle & LVS_EX_GRIDLINES) != 0;
        // One flag turns on both horizontal and vertical rules.
        l->SetSingleStyle(wxLC_HRULES, grid);
        l->SetSingleStyle(wxLC_VRULES, grid);
    }
    return prev;
}

BOOL CListCtrl::RedrawItems(int first, int last) {
    wxListCtrl* l = List();
    if (!l || l->GetItemCount() == 0) return FALSE;
    int n = l->GetItemCount();
    // The range is clamped to the list. With 5 rows, (-3, 10) redraws 0..4. An empty list, or a
    // range still inverted after clamping, returns FALSE.
    if (first < 0) first = 0;
    if (last >= n) last = n - 1;
    if (first > last) return FALSE;
    l->RefreshItems(first, last);
    return TRUE;
}

void CListCtrl::SetRedraw(BOOL redraw) {
    wxListCtrl* l = List();
    if (!l) return;
    if (!redraw) {
        // Nested FALSE calls are counted and only the first freezes the list. A TRUE call thaws it
        // only when the count returns to zero: FALSE, FALSE, TRUE leaves it frozen. A TRUE call
        // with no freeze pending does nothing.
        if (m_freeze++ == 0) l->Freeze();
    } else if (m_freeze > 0) {
        if (--m_freeze == 0) l->Thaw();
    }
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() { return &m_headerWrap; }

void CListCtrl::SetRowHeight(int pixels) {
    wxListCtrl* l = List();
    if (!l || pixels < 1) return;
    // A one-pixel-wide blank image of the given height in the small image list makes each row at
    // least that tall. AssignImageList gives the list ownership and replaces any small image list
    // it had.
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
    // Points not on a row's item area give -1, even when the toolkit reports a row index.
    return (i >= 0 && (flags & wxLIST_HITTEST_ONITEM)) ? static_cast<int>(i) : -1;
}

void CListCtrl::OnAttached() {
    CWnd::OnAttached();
    wxListCtrl* l = List();
    if (!l) return;
    // The header wrapper reads and writes this list's columns until OnDetaching clears it.
    m_headerWrap.SetList(l);
    wxEvtHandler* h = EventHook();
    auto changed = [this](UINT wxState, bool on) {
        // Each selection or deselection becomes LVN_ITEMCHANGED. The bit is placed in uNewState
        // when it is gained and in uOldState when it is lost. Focus is reported only when gained.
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
    h->Bind(wxEVT_LIST_ITEM_SELECTED, changed(wxLIST_STATE_SELECTED, true));
    h->Bind(wxEVT_LIST_ITEM_DESELECTED, changed(wxLIST_STATE_SELECTED, false));
    h->Bind(wxEVT_LIST_ITEM_FOCUSED, changed(wxLIST_STATE_FOCUSED, true));
    h->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
        e.Skip();
        NMLVKEYDOWN nm;
        // The toolkit key code is turned into a virtual-key code before it is passed on.
        nm.wVKey = static_cast<WORD>(VirtualKeyFromWx(e.GetKeyCode()));
        NotifyParent(LVN_KEYDOWN, &nm.hdr);
    });
    h->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnColumnClick(e.GetColumn()); });
    h->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent& e) {
        NMLVDISPINFOW nm;
        nm.item.iItem = static_cast<int>(e.GetIndex());
        // A nonzero reply from the parent stops the edit before it starts.
        if (NotifyParent(LVN_BEGINLABELEDITW, &nm.hdr) != 0) e.Veto();
    });
    h->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
        NMLVDISPINFOW nm;
        nm.item.iItem = static_cast<int>(e.GetIndex());
        nm.item.mask = LVIF_TEXT;
        std::wstring text = e.GetLabel().ToStdWstring();
        // A cancelled edit passes null text. The string lives only until this handler returns, so
        // pszText is good only during the notification. A reply of 0 vetoes, so the row keeps its
        // old label.
        nm.item.pszText = e.IsEditCancelled() ? nullptr : text.data();
        nm.item.cchTextMax = static_cast<int>(text.size() + 1);
        if (NotifyParent(LVN_ENDLABELEDITW, &nm.hdr) == 0) e.Veto();
    });
    // The click handler is made only when the rows child can be found; otherwise no NM_CLICK,
    // NM_DBLCLK or NM_RCLICK is sent.
    if (wxWindow* rows = vrwx::ListRowsWindow(l)) {
        auto* mouse = new ListMouse(this);
        m_mouse.reset(mouse);
        rows->Bind(wxEVT_LEFT_DCLICK, &ListMouse::OnLeftDClick, mouse);
        rows->Bind(wxEVT_RIGHT_UP, &ListMouse::OnRightUp, mouse);
        rows->Bind(wxEVT_LEFT_DOWN, &ListMouse::OnLeftDown, mouse);
    }
    // An extended style set before attaching reaches the widget only here.
    if (m_lvExStyle) SetExtendedStyle(m_lvExStyle);
}

void CListCtrl::OnDetaching() {
    // The handler goes before the base class detaches, so no click can reach a wrapper that no
    // longer has its widget.
    m_mouse.reset();  // unbinds itself from the rows window
    m_headerWrap.SetList(nullptr);
    CWnd::OnDetaching();
}

void CListCtrl::OnColumnClick(int column) {
    NMLISTVIEW nm;
    nm.iItem = -1;
    nm.iSubItem = column;
    NotifyParent(LVN_COLUMNCLICK, &nm.hdr);
}

void CListCtrl::SendMouseNotify(UINT code, NMITEMACTIVATE& nm) { NotifyParent(code, &nm.hdr); }

void CListCtrl::DeselectBeforeClick(int row, bool shift) {
    wxListCtrl* l = List();
    // Single-selection lists, and clicks off any row, are left to the toolkit.
    if (!l || row < 0 || l->HasFlag(wxLC_SINGLE_SEL)) return;
    long from = row, to = row;
    // With Shift held, only rows between the focused row and the clicked one survive. With the
    // focus on 2, a click on 6, and rows 0 and 9 selected, rows 0 and 9 are cleared. With no
    // focused row, only the clicked row survives.
    if (shift) {
        const long anchor = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (anchor >= 0) {
            from = std::min<long>(anchor, row);
            to = std::max<long>(anchor, row);
        }
    } else if (l->GetItemState(row, wxLIST_STATE_SELECTED)) {
        return;  // the toolkit's list selects it alone when the button is released
    }
    // A plain click on an unselected row keeps only that row. Clearing row i does not disturb the
    // search, which goes on from i.
    for (long i = l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (i < from || i > to) l->SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

// ---------------------------------------------------------------------
// CTreeCtrl

namespace {

// This is the wrapper's per-item value. The tree holds it as the item's data after SetItemData.
class TreeData : public wxTreeItemData {
public:
    explicit TreeData(DWORD_PTR v) : value(v) {}
    DWORD_PTR value;
};

// A handle is just the toolkit id's pointer, so the two convert both ways without a table. An
// invalid id becomes null.
wxTreeItemId Id(HTREEITEM h) { return wxTreeItemId(static_cast<void*>(h)); }
HTREEITEM Handle(const wxTreeItemId& id) { return id.IsOk() ? static_cast<HTREEITEM>(id.GetID()) : nullptr; }

}  // namespace

wxTreeCtrl* CTreeCtrl::Tree() const { return dynamic_cast<wxTreeCtrl*>(GetWxWindow()); }

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    wxTreeCtrl* t = Tree();
    if (!t) return nullptr;
    wxTreeItemId root = t->GetRootItem();
    // Top-level items are children of a hidden root, which is made on first use if OnAttached has
    // not made it.
    if (!root.IsOk()) root = t->AddRoot(wxString());
    // A null parent or TVI_ROOT means top level. Any other handle is turned straight into a
    // toolkit id.
    wxTreeItemId p = (!parent || parent == TVI_ROOT) ? root : Id(parent);
    wxString s(text ? text : L"");
    wxTreeItemId id;
    // A null or TVI_LAST position appends and TVI_FIRST prepends. TVI_SORT appends and then sorts
    // all of the parent's children, not only the new one.
    if (!after || after == TVI_LAST)
        id = t->AppendItem(p, s);
    else if (after == TVI_FIRST)
        id = t->PrependItem(p, s);
    else if (after == TVI_SORT) {
        id = t->AppendItem(p, s);
        t->SortChildren(p);
    } else
        id = t->InsertItem(p, Id(after), s);
    return Handle(id);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    // Deleting TVI_ROOT empties the tree, the same as DeleteAllItems.
    if (item == TVI_ROOT) return DeleteAllItems();
    t->Delete(Id(item));
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    wxTreeCtrl* t = Tree();
    if (!t) return FALSE;
    wxTreeItemId root = t->GetRootItem();
    // Only the children go; the hidden root stays for later inserts.
    if (root.IsOk()) t->DeleteChildren(root);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    wxTreeCtrl* t = Tree();
    if (!t || !t->GetRootItem().IsOk()) return nullptr;
    wxTreeItemIdValue cookie;
    // The root as callers see it is the first top-level item, which is the hidden root's first
    // child.
    return Handle(t->GetFirstChild(t->GetRootItem(), cookie));
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return nullptr;
    wxTreeItemIdValue cookie;
    return Handle(t->GetFirstChild(Id(item), cookie));
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? Handle(t->GetNextSibling(Id(item))) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? Handle(t->GetPrevSibling(Id(item))) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return nullptr;
    wxTreeItemId p = t->GetItemParent(Id(item));
    // Top-level items report no parent, so the hidden root never reaches the caller.
    if (!p.IsOk() || p == t->GetRootItem()) return nullptr;
    return Handle(p);
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
        case TVGN_ROOT: return GetRootItem();
        case TVGN_NEXT: return GetNextSiblingItem(item);
        case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
        case TVGN_PARENT: return GetParentItem(item);
        case TVGN_CHILD: return GetChildItem(item);
        case TVGN_CARET: return GetSelectedItem();
        // Any other code returns null.
        default: return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    wxTreeCtrl* t = Tree();
    return t ? Handle(t->GetSelection()) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item && t->ItemHasChildren(Id(item)) ? TRUE : FALSE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    wxTreeItemId id = Id(item);
    switch (code) {
        case TVE_EXPAND: t->Expand(id); break;
        case TVE_COLLAPSE: t->Collapse(id); break;
        case TVE_TOGGLE: t->Toggle(id); break;
        default: return FALSE;
    }
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t) return FALSE;
    // A null item clears the selection; either way the call returns TRUE.
    if (!item)
        t->UnselectAll();
    else
        t->SelectItem(Id(item));
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    t->EnsureVisible(Id(item));
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? CString(t->GetItemText(Id(item)).ToStdWstring()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    t->SetItemText(Id(item), wxString(text ? text : L""));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    t->SetItemData(Id(item), new TreeData(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return 0;
    // The result is 0 when an item has no data or its data was not set through this wrapper.
    auto* d = dynamic_cast<TreeData*>(t->GetItemData(Id(item)));
    return d ? d->value : 0;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return 0;
    UINT s = 0;
    // Only the expanded and selected states are known; every other bit reads as 0 before the mask
    // is applied.
    if (t->IsExpanded(Id(item))) s |= TVIS_EXPANDED;
    if (t->IsSelected(Id(item))) s |= TVIS_SELECTED;
    return s & mask;
}

UINT CTreeCtrl::GetCount() const {
    UINT n = 0;
    // This walks every level, siblings first and then the children of each. An empty tree gives 0,
    // and the hidden root is not counted.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM h) {
        for (; h; h = GetNextSiblingItem(h)) {
            ++n;
            walk(GetChildItem(h));
        }
    };
    walk(GetRootItem());
    return n;
}

void CTreeCtrl::OnAttached() {
    CWnd::OnAttached();
    wxTreeCtrl* t = Tree();
    if (!t) return;
    // The hidden root is made on attach, so the first child lookups find it.
    if (!t->GetRootItem().IsOk()) t->AddRoot(wxString());
    wxEvtHandler* h = EventHook();
    auto notify = [this](UINT code, bool vetoable, UINT action) {
        const bool expanding = code == TVN_ITEMEXPANDINGW;
        // Both handles and their item data are filled in; a null handle gives lParam 0. Expanding
        // and collapsing go through OnItemExpanding, and every other event goes straight to
        // NotifyParent.
        return [this, code, vetoable, action, expanding](wxTreeEvent& e) {
            NMTREEVIEWW nm;
            nm.action = action;
            nm.itemOld.hItem = Handle(e.GetOldItem());
            nm.itemNew.hItem = Handle(e.GetItem());
            nm.itemNew.mask = nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
            nm.itemNew.lParam = static_cast<LPARAM>(GetItemData(nm.itemNew.hItem));
            nm.itemOld.lParam = static_cast<LPARAM>(GetItemData(nm.itemOld.hItem));
            LRESULT r = expanding ? OnItemExpanding(&nm) : NotifyParent(code, &nm.hdr);
            // For vetoable events a nonzero reply blocks the change. Every other case calls Skip,
            // so the toolkit's default handling goes on.
            if (vetoable && r != 0)
                e.Veto();
            else
                e.Skip();
        };
    };
    h->Bind(wxEVT_TREE_SEL_CHANGING, notify(TVN_SELCHANGINGW, true, TVC_UNKNOWN));
    h->Bind(wxEVT_TREE_SEL_CHANGED, notify(TVN_SELCHANGEDW, false, TVC_UNKNOWN));
    h->Bind(wxEVT_TREE_ITEM_EXPANDING, notify(TVN_ITEMEXPANDINGW, true, TVE_EXPAND));
    // Collapsing is reported with the same expanding code, told apart by action TVE_COLLAPSE.
    h->Bind(wxEVT_TREE_ITEM_COLLAPSING, notify(TVN_ITEMEXPANDINGW, true, TVE_COLLAPSE));
    h->Bind(wxEVT_TREE_ITEM_EXPANDED, notify(TVN_ITEMEXPANDEDW, false, TVE_EXPAND));
    h->Bind(wxEVT_TREE_ITEM_COLLAPSED, notify(TVN_ITEMEXPANDEDW, false, TVE_COLLAPSE));
}

LRESULT CTreeCtrl::OnItemExpanding(NMTREEVIEWW* nm) { return NotifyParent(TVN_ITEMEXPANDINGW, &nm->hdr); }

// ---------------------------------------------------------------------
// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD) {
    if (!owner) return FALSE;
    // No window is made; the owner is remembered so its widget can carry the tip.
    m_owner = owner;
    return TRUE;
}

void CToolTipCtrl::Apply() {
    if (!m_owner || !m_owner->GetWxWindow()) return;
    // The tip shows on the owner's widget only while it is both active and holding a tool;
    // otherwise it is removed.
    if (m_active && m_hasTool)
        m_owner->GetWxWindow()->SetToolTip(wxString(m_text.c_str()));
    else
        m_owner->GetWxWindow()->UnsetToolTip();
}

void CToolTipCtrl::Activate(BOOL on) {
    m_active = on != FALSE;
    Apply();
}

BOOL CToolTipCtrl::AddTool(CWnd*, LPCWSTR text, const RECT*, UINT_PTR) {
    // There is one tool per owner: a second AddTool fails. The tool window, rectangle and id are
    // not used.
    if (!m_owner || m_hasTool) return FALSE;
    m_hasTool = true;
    m_text = text ? text : L"";
    Apply();
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd*, UINT_PTR) {
    // Before AddTool the new text is dropped, and GetText gives an empty string.
    if (!m_hasTool) return;
    m_text = text ? text : L"";
    Apply();
}

void CToolTipCtrl::GetText(CString& out, CWnd*, UINT_PTR) const { out = m_hasTool ? m_text : CString(); }

int CToolTipCtrl::SetMaxTipWidth(int width) {
    int prev = m_maxWidth;
    // The width is only stored and returned.
    m_maxWidth = width;
    return prev;
}

// ---------------------------------------------------------------------
// Template controls

namespace vrwx {

namespace {

// The caption label of a button, check box or radio button ends in "..."
// when the control is narrower than its text, rather than asking the
// toolkit for more room than the layout gives.
void LetCaptionGiveWay(wxWindow* w) {
    GtkWidget* g = w->GetHandle();
    // This acts only on widgets with a single child that is a label; anything else is left as it
    // is.
    if (!g || !GTK_IS_BIN(g)) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(g));
    if (child && GTK_IS_LABEL(child)) gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

// A control given less than the toolkit's minimum size is drawn wrongly
// (and the toolkit complains): it grows to that size, about its centre
// line where it grows in height.
void GrowToToolkitMinimum(wxWindow* w) {
    GtkWidget* g = w->GetHandle();
    if (!g) return;
    GtkRequisition need{};
    // The toolkit's minimum size is asked for, not its natural size.
    gtk_widget_get_preferred_size(g, &need, nullptr);
    const wxRect r = w->GetRect();
    if (need.width <= r.width && need.height <= r.height) return;
    const int cy = std::max(r.height, need.height);
    // The control never shrinks and is centred where it grows. A 40x10 rect at y=20 that needs
    // height 30 becomes 30 high at y=10, and as wide as the larger of 40 and the needed width.
    w->SetSize(r.x, r.y - (cy - r.height) / 2, std::max(r.width, need.width), cy);
}

}  // namespace

int TemplateTextWidth(const DlgControl& c, wxWindow* w) {
    // The result is the width the caption needs, or 0 where no single-line measure applies,
    // including empty or missing text.
    if (!w || !c.text || !*c.text) return 0;
    switch (c.kind) {
        case DlgKind::Static: {
            const DWORD type = c.style & SS_TYPEMASK;
            if (type > SS_RIGHT && type != SS_LEFTNOWORDWRAP) return 0;  // pictures, frames, owner-drawn
            const wxString text = w->GetLabel();
            // Text with explicit line breaks is not measured.
            if (text.Contains(wxS("\n"))) return 0;
            int tw = 0, th = 0;
            w->GetTextExtent(text, &tw, &th);
            // Text taller than one line wraps within its width.
            if (th > 0 && w->GetSize().y >= 2 * th) return 0;
            return tw + 1;
        }
        case DlgKind::PushButton:
        case DlgKind::DefPushButton:
        case DlgKind::CheckBox:
        case DlgKind::RadioButton: {
            GtkWidget* g = w->GetHandle();
            if (!g) return 0;
            int minW = 0, natW = 0;
            gtk_widget_get_preferred_width(g, &minW, &natW);
            // Buttons report the toolkit's natural width for their caption.
            return natW;
        }
        default:
            return 0;
    }
}

std::unique_ptr<CWnd> CreateTemplateControl(const DlgControl& c, wxWindow* parent, int x, int y, int cx, int cy) {
    // The template id is turned into the toolkit's id space; the wrapper keeps the template id
    // itself through SetDlgCtrlID.
    int id = WxIdFromCtrlId(c.id);
    wxPoint pos(x, y);
    wxSize size(cx, cy);
    wxString text(c.text ? c.text : L"");
    std::unique_ptr<CWnd> wrap;
    wxWindow* w = nullptr;
    DWORD style = c.style;
    switch (c.kind) {
        case DlgKind::PushButton:
        case DlgKind::DefPushButton: {
            auto* b = new wxButton(parent, id, text, pos, size);
            if (c.kind == DlgKind::DefPushButton) {
                b->SetDefault();
                // The default button gets BS_DEFPUSHBUTTON in its style bits, so a later GetStyle
                // reflects it.
                style |= BS_DEFPUSHBUTTON;
            }
            w = b;
            wrap = std::make_unique<CButton>();
            break;
        }
        case DlgKind::CheckBox:
            w = new wxCheckBox(parent, id, text, pos, size);
            // A check box with no button type in its style is treated as auto-checking; the same
            // holds for the radio button below.
            if ((style & BS_TYPEMASK) == 0) style |= BS_AUTOCHECKBOX;
            wrap = std::make_unique<CButton>();
            break;
        case DlgKind::RadioButton:
            // WS_GROUP starts a new radio group in the toolkit.
            w = new wxRadioButton(parent, id, text, pos, size, (style & WS_GROUP) ? wxRB_GROUP : 0);
            if ((style & BS_TYPEMASK) == 0) style |= BS_AUTORADIOBUTTON;
            wrap = std::make_unique<CButton>();
            break;
        case DlgKind::GroupBox:
            w = new wxStaticBox(parent, id, text, pos, size);
            // A group box is wrapped as a button with its type forced to BS_GROUPBOX.
            style = (style & ~BS_TYPEMASK) | BS_GROUPBOX;
            wrap = std::make_unique<CButton>();
            break;
        case DlgKind::Static: {
            long align = wxALIGN_LEFT;
            DWORD type = style & SS_TYPEMASK;
            if (type == SS_CENTER) align = wxALIGN_CENTRE_HORIZONTAL;
            if (type == SS_RIGHT) align = wxALIGN_RIGHT;
            // An etched horizontal line becomes a separator of the template width and default
            // height. Every other static type becomes text that keeps the template size when its
            // label changes.
            if (type == SS_ETCHEDHORZ)
                w = new wxStaticLine(parent, id, pos, wxSize(cx, -1), wxLI_HORIZONTAL);
            else
                w = new wxStaticText(parent, id, text, pos, size, align | wxST_NO_AUTORESIZE);
            wrap = std::make_unique<CStatic>();
            break;
        }
        case DlgKind::Edit: {
            long f = 0;
            if (style & ES_MULTILINE) f |= wxTE_MULTILINE | wxTE_NO_VSCROLL;
            // A multi-line edit gets a vertical scroll bar only when the template asks for
            // WS_VSCROLL.
            if ((style & ES_MULTILINE) && (style & WS_VSCROLL)) f &= ~wxTE_NO_VSCROLL;
            if (style & ES_READONLY) f |= wxTE_READONLY;
            if (style & ES_PASSWORD) f |= wxTE_PASSWORD;
            if (style & ES_CENTER) f |= wxTE_CENTRE;
            if (style & ES_RIGHT) f |= wxTE_RIGHT;
            w = new wxTextCtrl(parent, id, wxString(ToCrlfFree(c.text)), pos, size, f);
            wrap = std::make_unique<CEdit>();
            break;
        }
        case DlgKind::ComboBox: {
            // The template height holds the dropped list; the box itself
            // takes its natural height.
            wxSize sz(cx, -1);
            // Simple and drop-down combos, chosen by the low two bits of the style, become
            // editable combo boxes. Any other type becomes a choice control, and its style is
            // rewritten to CBS_DROPDOWNLIST so GetStyle matches.
            if ((style & 0x3u) == CBS_DROPDOWN || (style & 0x3u) == CBS_SIMPLE) {
                w = new wxComboBox(parent, id, text, pos, sz, 0, nullptr,
                                   wxCB_DROPDOWN | ((style & CBS_SORT) ? wxCB_SORT : 0));
            } else {
                style = (style & ~0x3u) | CBS_DROPDOWNLIST;
                w = new wxChoice(parent, id, pos, sz, 0, nullptr, (style & CBS_SORT) ? wxCB_SORT : 0);
            }
            // The template position and width are kept, but the height is the control's own best
            // height.
            w->SetSize(x, y, cx, w->GetBestSize().y);
            wrap = std::make_unique<CComboBox>();
            break;
        }
        case DlgKind::ListBox: {
            long f = 0;
            if (style & LBS_MULTIPLESEL) f |= wxLB_MULTIPLE;
            if (style & LBS_EXTENDEDSEL) f |= wxLB_EXTENDED;
            if (style & LBS_SORT) f |= wxLB_SORT;
            w = new wxListBox(parent, id, pos, size, 0, nullptr, f);
            wrap = std::make_unique<CListBox>();
            break;
        }
        case DlgKind::Progress:
            // The gauge starts at 0..100; CProgressCtrl::Apply sets it again on its first range or
            // position call.
            w = new wxGauge(parent, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
            wrap = std::make_unique<CProgressCtrl>();
            break;
        case DlgKind::Slider:
            // The slider starts at 0..100, which CSliderCtrl::OnAttached then copies as its stored
            // range.
            w = new wxSlider(parent, id, 0, 0, 100, pos, size, (style & TBS_VERT) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
            wrap = std::make_unique<CSliderCtrl>();
            break;
        case DlgKind::Spin:
            w = new wxSpinButton(parent, id, pos, size,
                                 ((style & UDS_HORZ) ? wxSP_HORIZONTAL : wxSP_VERTICAL) |
                                     ((style & UDS_WRAP) ? wxSP_WRAP : 0) | wxSP_ARROW_KEYS);
            wrap = std::make_unique<CSpinButtonCtrl>();
            break;
        case DlgKind::ListView: {
            long f = wxLC_REPORT | wxBORDER_THEME;
            if (style & LVS_SINGLESEL) f |= wxLC_SINGLE_SEL;
            if (style & LVS_EDITLABELS) f |= wxLC_EDIT_LABELS;
            if (style & LVS_NOCOLUMNHEADER) f |= wxLC_NO_HEADER;
            w = new wxListCtrl(parent, id, pos, size, f);
            wrap = std::make_unique<CListCtrl>();
            break;
        }
        case DlgKind::TreeView: {
            // The root is hidden, so the tree wrapper's top level is the hidden root's children,
            // and only one item can be selected.
            long f = wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_THEME;
            if (style & TVS_HASBUTTONS) f |= wxTR_HAS_BUTTONS;
            if (style & TVS_LINESATROOT) f |= wxTR_LINES_AT_ROOT;
            if (!(style & TVS_HASLINES)) f |= wxTR_NO_LINES;
            w = new wxTreeCtrl(parent, id, pos, size, f);
            wrap = std::make_unique<CTreeCtrl>();
            break;
        }
        case DlgKind::DateTime:
            w = MakeDateTimeControl(parent, id, pos, size, style);
            wrap = std::make_unique<CDateTimeCtrl>();
            break;
        case DlgKind::Custom:
            w = new wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
            wrap = std::make_unique<CWnd>();
            break;
    }
    switch (c.kind) {
        case DlgKind::PushButton:
        case DlgKind::DefPushButton:
        case DlgKind::CheckBox:
        case DlgKind::RadioButton:
            LetCaptionGiveWay(w);
            GrowToToolkitMinimum(w);
            break;
        case DlgKind::Spin:
        case DlgKind::Slider:
            GrowToToolkitMinimum(w);
            break;
        default:
            // Text wraps or is cut within the rectangle; lists, edits and
            // combo boxes scroll or take their own height.
            break;
    }
    // WS_VISIBLE is added to the style bits unless the template hides the control, so GetStyle
    // agrees with what is shown.
    if (!c.hidden) style |= WS_VISIBLE;
    wrap->SetStyleBits(style, c.exStyle);
    wrap->SetDlgCtrlID(static_cast<int>(c.id));
    if (c.hidden) w->Hide();
    // The disabled state is read from the template style; the rewrites above never touch
    // WS_DISABLED.
    if (c.style & WS_DISABLED) w->Disable();
    // Attach comes last, so OnAttached binds to a finished widget with the style and id already
    // set.
    wrap->Attach(w, false);
    return wrap;
}

}  // namespace vrwx
