/*
 * Makes a wx button, check box or radio button behave as a Win32 button: the check state is read
 * and written on whichever of these the wx window is, BM_ messages map onto those calls, and any
 * of the three click events reaches the parent as BN_CLICKED.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CButton

int CButton::GetCheck() const {
    if (auto* c = dynamic_cast<wxCheckBox*>(GetWxWindow())) return c->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    if (auto* r = dynamic_cast<wxRadioButton*>(GetWxWindow())) return r->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
    // Only BST_CHECKED checks the control; any other value, BST_INDETERMINATE included, clears it,
    // and a plain button ignores the call.
    if (auto* c = dynamic_cast<wxCheckBox*>(GetWxWindow())) c->SetValue(check == BST_CHECKED);
    if (auto* r = dynamic_cast<wxRadioButton*>(GetWxWindow())) r->SetValue(check == BST_CHECKED);
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == BM_GETCHECK) return GetCheck();
    if (message == BM_SETCHECK) {
        SetCheck(static_cast<int>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CButton::OnAttached() {
    CWnd::OnAttached();
    auto clicked = [this](wxCommandEvent&) { NotifyParentCommand(BN_CLICKED); };
    EventHook()->Bind(wxEVT_BUTTON, clicked);
    EventHook()->Bind(wxEVT_CHECKBOX, clicked);
    EventHook()->Bind(wxEVT_RADIOBUTTON, clicked);
}
