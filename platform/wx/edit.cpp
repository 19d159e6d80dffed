/*
 * Wraps a toolkit text control for CEdit. Text set from code goes through ToCrlfFree, and a
 * multi-line control's text is read back with CRLF line breaks. Text changes reach the parent as
 * EN_CHANGE through the wxEVT_TEXT handler bound in OnAttached. Each method does nothing, or
 * returns empty or zero, when the window is not a wxTextCtrl.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CEdit

wxTextCtrl* CEdit::Text() const { return dynamic_cast<wxTextCtrl*>(GetWxWindow()); }

void CEdit::SetWindowText(LPCWSTR text) {
    wxTextCtrl* t = Text();
    if (!t) return;
    // SetValue raises wxEVT_TEXT, so the flag tells OnTextChanged the change came from code.
    m_settingFromCode = true;
    t->SetValue(ToCrlfFree(text));
    m_settingFromCode = false;
}

CString CEdit::GetWindowText() const {
    wxTextCtrl* t = Text();
    if (!t) return CString();
    wxString s = t->GetValue();
    // For example, "a\nb" is read as "a\r\nb".
    if (t->IsMultiLine()) s.Replace(L"\n", L"\r\n");
    return CString(s.ToStdWstring());
}

void CEdit::SetSel(int start, int end, BOOL) {
    if (wxTextCtrl* t = Text()) {
        // (0, -1) selects all; a start of -1 clears the selection.
        if (start == 0 && end == -1)
            t->SelectAll();
        else if (start == -1)
            t->SelectNone();
        else
            t->SetSelection(start, end);
    }
}

void CEdit::GetSel(int& start, int& end) const {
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
    // Keeps the ES_READONLY style bit in step with the control's editable state.
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    return TRUE;
}

void CEdit::LimitText(int chars) {
    // A count of zero or less becomes 0, which the toolkit takes as no limit.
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

// The flag is ignored here, so changes made by code also send EN_CHANGE.
void CEdit::OnTextChanged(bool) { NotifyParentCommand(EN_CHANGE); }
