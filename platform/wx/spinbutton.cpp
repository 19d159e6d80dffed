/*
 * Draws a pair of arrow buttons and turns presses into steps, then gives those steps spin-button
 * meaning. UpDownArrows paints its two halves in the colours of the nearest wrapper's skin,
 * captures the mouse on a press, steps once and then repeats on a one-shot timer, with larger
 * steps the longer the button is held. Each step goes to a handler set by its owner.
 * CSpinButtonCtrl sets that handler on attach; its Step asks the parent through UDN_DELTAPOS,
 * moves the position within the range by clamping or wrapping, updates the buddy text and sends a
 * scroll message.
 */
#include "platform/wx/controls_shared.h"
#include "platform/wx/gdi.h"
#include "platform/wx/updown.h"

#include <wx/dcbuffer.h>
#include <wx/time.h>
#include <wx/utils.h>

// ---------------------------------------------------------------------
// The arrows

namespace vrwx {

namespace {

// Delay before the first repeat, then the interval between repeats, in milliseconds.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

// The wrapper of the window or of the nearest window above it: its skin
// gives the colours.
const CWnd* ColourSource(const wxWindow* w) {
    // Starts at the window itself, so the arrows use the skin of the first ancestor with a
    // wrapper; null when none has one.
    for (; w; w = w->GetParent())
        if (const CWnd* c = CWnd::FromWx(const_cast<wxWindow*>(w))) return c;
    return nullptr;
}

}  // namespace

UpDownArrows::UpDownArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, bool horizontal)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE), m_horizontal(horizontal) {
    // A paint-only background lets wxAutoBufferedPaintDC fill every pixel itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The timer's events come to this window, where the wxEVT_TIMER binding below takes them.
    m_repeat.SetOwner(this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnPress(e.GetPosition()); });
    // A double click counts as another press, so quick clicks each step.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnPress(e.GetPosition()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnRelease(); });
    // Losing the capture ends the press like a release.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { OnRelease(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        if (!m_pressed) return;
        // m_inside records whether the pointer is still over the pressed arrow; it repaints only
        // when that changes.
        const bool inside = ArrowAt(e.GetPosition()) == m_pressed;
        if (inside == m_inside) return;
        m_inside = inside;
        Refresh();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnRepeat(); });
}

wxSize UpDownArrows::DoGetBestSize() const { return m_horizontal ? wxSize(24, 12) : wxSize(12, 16); }

// Held under 2000 ms steps by 1, from 2000 to 4999 ms by 5, from 5000 ms on by 20.
int UpDownArrows::StepOfHeld(int heldMs) { return heldMs >= 5000 ? 20 : heldMs >= 2000 ? 5 : 1; }

// Vertical: +1 is the top half; horizontal: +1 is the right half. An odd size gives the extra row
// or column to the -1 arrow: height 17 makes the top 8 rows and the bottom 9.
wxRect UpDownArrows::ArrowRect(int direction) const {
    const wxSize s = GetClientSize();
    if (m_horizontal) {
        const int half = s.x / 2;
        return direction > 0 ? wxRect(half, 0, s.x - half, s.y) : wxRect(0, 0, half, s.y);
    }
    const int half = s.y / 2;
    return direction > 0 ? wxRect(0, 0, s.x, half) : wxRect(0, half, s.x, s.y - half);
}

int UpDownArrows::ArrowAt(const wxPoint& p) const {
    if (ArrowRect(+1).Contains(p)) return +1;
    if (ArrowRect(-1).Contains(p)) return -1;
    // 0 for a point outside both halves.
    return 0;
}

wxPoint UpDownArrows::ArrowCentre(int direction) const {
    const wxRect r = ArrowRect(direction);
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

void UpDownArrows::OnPaint() {
    wxAutoBufferedPaintDC dc(this);
    const CWnd* src = ColourSource(this);
    const wxColour face = ToWxColour(GetWindowSysColor(src, COLOR_BTNFACE));
    const wxColour light = ToWxColour(GetWindowSysColor(src, COLOR_BTNHIGHLIGHT));
    const wxColour shadow = ToWxColour(GetWindowSysColor(src, COLOR_BTNSHADOW));
    const bool enabled = IsThisEnabled() && IsEnabled();
    const wxColour mark = ToWxColour(GetWindowSysColor(src, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
    for (int direction : {+1, -1}) {
        const wxRect r = ArrowRect(direction);
        // Halves too small to draw are skipped; the face fill still covers them.
        if (r.width < 2 || r.height < 2) continue;
        // A raised button, sunk while it is held; flat when disabled.
        if (enabled) {
            const bool down = m_pressed == direction && m_inside;
            dc.SetPen(wxPen(down ? shadow : light));
            dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
            dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
            dc.SetPen(wxPen(down ? light : shadow));
            dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
            dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft() - 1, r.GetBottom());
        }
        // The arrow: a solid triangle in the middle, pointing its way.
        const int along = m_horizontal ? r.width : r.height;
        const int across = m_horizontal ? r.height : r.width;
        // A vertical 12x16 control has halves of 12 by 8, so along 8 and across 12 give min(2, 3),
        // a depth of 2.
        const int depth = std::max(1, std::min((along - 4) / 2, (across - 4) / 4 + 1));
        const wxPoint c(r.x + r.width / 2, r.y + r.height / 2);
        wxPoint pts[3];
        if (m_horizontal) {
            const int tip = direction > 0 ? c.x + depth / 2 : c.x - depth / 2;
            const int base = direction > 0 ? tip - depth : tip + depth;
            pts[0] = wxPoint(tip, c.y);
            pts[1] = wxPoint(base, c.y - depth);
            pts[2] = wxPoint(base, c.y + depth);
        } else {
            const int tip = direction > 0 ? c.y - depth / 2 - 1 : c.y + depth / 2;
            const int base = direction > 0 ? tip + depth : tip - depth;
            pts[0] = wxPoint(c.x, tip);
            pts[1] = wxPoint(c.x - depth, base);
            pts[2] = wxPoint(c.x + depth, base);
        }
        dc.SetPen(wxPen(mark));
        dc.SetBrush(wxBrush(mark));
        dc.DrawPolygon(3, pts);
    }
}

void UpDownArrows::OnPress(const wxPoint& p) {
    const int direction = ArrowAt(p);
    // Presses outside both arrows or on a disabled control do nothing.
    if (!direction || !IsEnabled()) return;
    // Capture keeps the release coming here even after the pointer leaves the control.
    if (!HasCapture()) CaptureMouse();
    m_pressed = direction;
    m_inside = true;
    m_pressedAt = wxGetLocalTimeMillis();
    Refresh();
    Step(direction);
    // The first step comes at once; the step handler may end the press, so the repeat starts only
    // if the press still holds.
    if (m_pressed) m_repeat.StartOnce(kFirstRepeatMs);
}

void UpDownArrows::OnRelease() {
    // The timer stops first so no repeat fires after the release; the capture is released even
    // when no press was recorded.
    m_repeat.Stop();
    if (HasCapture()) ReleaseMouse();
    if (!m_pressed) return;
    m_pressed = 0;
    Refresh();
}

void UpDownArrows::OnRepeat() {
    // A release that never reached the window (the button let go while
    // the press was still on its way) ends the repeat too.
    if (!m_pressed || !IsEnabled() || !wxGetMouseState().LeftIsDown()) {
        OnRelease();
        return;
    }
    // Off the pressed arrow the repeat keeps ticking without stepping, so moving back resumes;
    // after 3000 ms held, each tick steps by 5 in the pressed direction.
    if (m_inside) Step(m_pressed * StepOfHeld(static_cast<int>((wxGetLocalTimeMillis() - m_pressedAt).GetValue())));
    if (m_pressed) m_repeat.StartOnce(kRepeatMs);
}

void UpDownArrows::Step(int delta) {
    // With no handler set, the arrows only animate.
    if (m_onStep) m_onStep(delta);
}

}  // namespace vrwx

// ---------------------------------------------------------------------
// CSpinButtonCtrl

vrwx::UpDownArrows* CSpinButtonCtrl::Arrows() const { return dynamic_cast<vrwx::UpDownArrows*>(GetWxWindow()); }

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // The current position is clamped into the new range.
    m_pos = PosInRange(m_pos);
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::PosInRange(int pos) const {
    // Either order of bounds works: SetRange32(100, 0) still clamps into 0..100.
    return std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

int CSpinButtonCtrl::SetPos(int pos) {
    const int prev = m_pos;
    m_pos = PosInRange(pos);
    // The buddy shows the clamped value, not the one asked for.
    ShowPosInBuddy();
    return prev;
}

int CSpinButtonCtrl::GetPos() const { return m_pos; }

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    CWnd* prev = m_buddy;
    m_buddy = buddy;
    return prev;
}

void CSpinButtonCtrl::ShowPosInBuddy() {
    // Buddy text is written only when a buddy is set and the style has UDS_SETBUDDYINT.
    if (!m_buddy || !(GetStyle() & UDS_SETBUDDYINT)) return;
    CString t;
    t.Format(L"%d", m_pos);
    m_buddy->SetWindowText(t.c_str());
}

void CSpinButtonCtrl::Step(int delta) {
    // The parent hears of every step, wherever the position stands, and
    // may refuse it.
    NMUPDOWN nm;
    nm.iPos = m_pos;
    // With a reversed range the delta is negated: lower 10, upper 0 and a step of +1 send -1.
    nm.iDelta = m_lower <= m_upper ? delta : -delta;
    // A non-zero answer cancels the step; iDelta is read back from nm afterwards, so a parent that
    // changes it changes the step.
    if (NotifyParent(UDN_DELTAPOS, &nm.hdr) != 0) return;
    const int low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    int next = m_pos + nm.iDelta;
    // Past an end the position jumps to the other end, not by the overshoot: range 0..9 at 9 with
    // +5 goes to 0 with UDS_WRAP and stays at 9 without it.
    if (next < low || next > high) {
        if (GetStyle() & UDS_WRAP)
            next = next < low ? high : low;
        else
            next = PosInRange(next);
    }
    m_pos = next;
    ShowPosInBuddy();
    if (CWnd* parent = GetParent()) {
        const UINT msg = (GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // The parent always gets SB_THUMBPOSITION, with the position cut to 16 bits.
        parent->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_pos)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CSpinButtonCtrl::OnAttached() {
    CWnd::OnAttached();
    // Only an UpDownArrows window gets the handler; the lambda holds the arrows, not this wrapper.
    if (vrwx::UpDownArrows* a = Arrows())
        a->SetStepHandler([a](int delta) {
            // The wrapper the window has now (DDX_Control hands it on).
            if (auto* c = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromWx(a))) c->Step(delta);
        });
}
