/*
 * Keeps one tooltip's text and on/off state for an owner window and shows it as that window's
 * toolkit tooltip. Create must come first, since without an owner AddTool fails and Apply does
 * nothing. Every change goes through Apply, which sets the tip only while the control is active
 * and holds a tool.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD) {
    if (!owner) return FALSE;
    m_owner = owner;
    return TRUE;
}

void CToolTipCtrl::Apply() {
    if (!m_owner || !m_owner->GetWxWindow()) return;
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
    // A second AddTool fails: the control holds the text of one tool, which only UpdateTipText
    // changes.
    if (!m_owner || m_hasTool) return FALSE;
    m_hasTool = true;
    m_text = text ? text : L"";
    Apply();
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd*, UINT_PTR) {
    if (!m_hasTool) return;
    m_text = text ? text : L"";
    Apply();
}

void CToolTipCtrl::GetText(CString& out, CWnd*, UINT_PTR) const { out = m_hasTool ? m_text : CString(); }

// The width is only stored and returned; Apply does not use it.
int CToolTipCtrl::SetMaxTipWidth(int width) {
    int prev = m_maxWidth;
    m_maxWidth = width;
    return prev;
}
