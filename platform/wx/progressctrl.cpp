#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CProgressCtrl

void CProgressCtrl::Apply() {
    auto* g = dynamic_cast<wxGauge*>(GetWxWindow());
    if (!g) return;
    int range = m_upper - m_lower;
    if (range < 1) range = 1;
    g->SetRange(range);
    int v = m_pos - m_lower;
    v = v < 0 ? 0 : (v > range ? range : v);
    g->SetValue(v);
    // The bar shows its position at once, as the native control does,
    // even while its user keeps the event loop waiting; each such drawing
    // waits for the display server, so it is done only when the filled
    // part grows or shrinks by a pixel (a long job moves the bar by
    // thousands of steps over a few hundred pixels).
    const int fill = static_cast<int>(static_cast<long long>(v) * g->GetClientSize().x / range);
    if (fill == m_drawnFill) return;
    m_drawnFill = fill;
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
    int lo = m_lower < m_upper ? m_lower : m_upper;
    int hi = m_lower < m_upper ? m_upper : m_lower;
    m_pos = pos < lo ? lo : (pos > hi ? hi : pos);
    Apply();
    return prev;
}

int CProgressCtrl::GetPos() const { return m_pos; }

int CProgressCtrl::OffsetPos(int delta) { return SetPos(m_pos + delta); }

int CProgressCtrl::SetStep(int step) {
    int prev = m_step;
    m_step = step;
    return prev;
}

int CProgressCtrl::StepIt() {
    int prev = m_pos;
    int next = m_pos + m_step;
    if (next > m_upper) next = m_lower + (next - m_upper);  // wraps, as the native bar does
    SetPos(next);
    return prev;
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE: {
            int prevLo = m_lower, prevHi = m_upper;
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
        case PBM_GETRANGE: return wParam ? m_lower : m_upper;
        default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
