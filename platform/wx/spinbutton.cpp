#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CSpinButtonCtrl

wxSpinButton* CSpinButtonCtrl::Spin() const { return dynamic_cast<wxSpinButton*>(GetWxWindow()); }

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    if (wxSpinButton* s = Spin()) s->SetRange(lower < upper ? lower : upper, lower < upper ? upper : lower);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos(int pos) {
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
        UINT msg = (GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        parent->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(GetPos())),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CSpinButtonCtrl::OnAttached() {
    CWnd::OnAttached();
    if (wxSpinButton* s = Spin()) {
        m_lower = s->GetMin();
        m_upper = s->GetMax();
    }
    auto before = [this](int delta) {
        return [this, delta](wxSpinEvent& e) {
            NMUPDOWN nm;
            nm.iPos = GetPos();
            nm.iDelta = delta;
            if (NotifyParent(UDN_DELTAPOS, &nm.hdr) != 0) e.Veto();
        };
    };
    EventHook()->Bind(wxEVT_SPIN_UP, before(+1));
    EventHook()->Bind(wxEVT_SPIN_DOWN, before(-1));
    EventHook()->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
        e.Skip();
        Step(0);
    });
}
