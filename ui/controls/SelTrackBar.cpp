/*
 * Implements a trackbar painted by hand: a position clamped to the range m_min to m_max, a
 * selection band and a thumb, with mouse and key input turned into the WM_HSCROLL codes and the
 * NM_RELEASEDCAPTURE notice the parent expects. Hit testing and drawing both map between pixels
 * and positions through seltrack::XToPos and PosToX with the client width, so they agree. SetPos
 * repaints at once, and SetRange and ClearSel repaint on request, while SetSelection and
 * SetPageSize only store values until the next paint.
 */
#include "ui/controls/SelTrackBar.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/window.h>

#include "platform/wx/commctrl.h"
#include "platform/wx/gdi.h"
#include "ui/logic/seltrack_logic.h"

void CSelTrackBar::OnAttached() {
    CWnd::OnAttached();
    if (wxWindow* w = GetWxWindow()) {
        // OnDraw fills the whole client area itself, and the window must take focus for the keys
        // to arrive.
        w->SetBackgroundStyle(wxBG_STYLE_PAINT);
        w->SetCanFocus(true);
    }
}

int CSelTrackBar::Width() const { return GetWxWindow() ? GetWxWindow()->GetClientSize().x : 0; }

void CSelTrackBar::SetRange(int minPos, int maxPos, BOOL redraw) {
    m_min = minPos;
    // An inverted range collapses to its minimum and the position is clamped again: a range of 10
    // to 5 becomes 10 to 10, with the position at 10.
    m_max = maxPos < minPos ? minPos : maxPos;
    m_pos = seltrack::Clamp(m_pos, m_min, m_max);
    if (redraw) Invalidate();
}

void CSelTrackBar::SetPos(int pos) {
    const int p = seltrack::Clamp(pos, m_min, m_max);
    // A clamped position that does not move causes no repaint, e.g. pressing Right at the maximum.
    if (p == m_pos) return;
    m_pos = p;
    Invalidate();
}

int CSelTrackBar::SetPageSize(int size) {
    const int old = m_page;
    m_page = size;
    return old;
}

void CSelTrackBar::SetSelection(int start, int end) {
    m_selStart = start;
    m_selEnd = end;
}

void CSelTrackBar::ClearSel(BOOL redraw) {
    m_selStart = m_selEnd = 0;
    if (redraw) Invalidate();
}

void CSelTrackBar::Scroll(UINT code) {
    // The parent gets the code in the low word, the position (cut to 16 bits) in the high word and
    // this control's handle as lParam.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(m_pos)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSelTrackBar::MoveTo(int pos, UINT code) {
    SetPos(pos);
    Scroll(code);
    Scroll(TB_ENDTRACK);
    // A key move ends like a drag that was let go, so the parent seeks.
    NMHDR hdr{};
    NotifyParent(NM_RELEASEDCAPTURE, &hdr);
}

LRESULT CSelTrackBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    wxWindow* w = GetWxWindow();
    switch (message) {
    case WM_LBUTTONDOWN:
        // A press jumps the thumb straight to the clicked spot, and the capture keeps moves beyond
        // the window coming in.
        if (w && IsWindowEnabled()) {
            w->SetFocus();
            if (!w->HasCapture()) w->CaptureMouse();
            m_bDragging = true;
            // The x coordinate is read as a signed 16-bit value, so a point left of the window
            // stays negative.
            SetPos(seltrack::XToPos(static_cast<SHORT>(LOWORD(lParam)), m_min, m_max, Width()));
            Scroll(TB_THUMBTRACK);
        }
        return 0;
    case WM_MOUSEMOVE:
        // Only a move while dragging with the left button held counts, and it reports nothing
        // unless the position changed.
        if (m_bDragging && (wParam & MK_LBUTTON)) {
            const int p = seltrack::XToPos(static_cast<SHORT>(LOWORD(lParam)), m_min, m_max, Width());
            if (p != m_pos) {
                SetPos(p);
                Scroll(TB_THUMBTRACK);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        // Letting go ends like the system trackbar: final position, end of tracking, then the
        // release notice.
        if (m_bDragging) {
            m_bDragging = false;
            if (w && w->HasCapture()) w->ReleaseMouse();
            Scroll(TB_THUMBPOSITION);
            Scroll(TB_ENDTRACK);
            NMHDR hdr{};
            NotifyParent(NM_RELEASEDCAPTURE, &hdr);
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            // SetPos clamps moves past an end, yet the scroll and release messages are still sent.
            MoveTo(m_pos - 1, TB_LINEUP);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            MoveTo(m_pos + 1, TB_LINEDOWN);
            return 0;
        case VK_PRIOR:
            // A page moves by m_page positions, 20 unless SetPageSize changed it.
            MoveTo(m_pos - m_page, TB_PAGEUP);
            return 0;
        case VK_NEXT:
            MoveTo(m_pos + m_page, TB_PAGEDOWN);
            return 0;
        case VK_HOME:
            MoveTo(m_min, TB_TOP);
            return 0;
        case VK_END:
            MoveTo(m_max, TB_BOTTOM);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSelTrackBar::OnDraw(wxDC& dc) {
    wxWindow* w = GetWxWindow();
    if (!w) return;
    const wxSize size = w->GetClientSize();
    const int width = size.x;
    const int mid = size.y / 2;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(GetWindowSysColor(this, COLOR_BTNFACE))));
    dc.DrawRectangle(0, 0, size.x, size.y);

    // The channel, sunken.
    const int left = seltrack::kThumbHalf, right = width - seltrack::kThumbHalf;
    const int top = mid - 3;
    dc.SetBrush(wxBrush(ToWxColour(GetWindowSysColor(this, COLOR_WINDOW))));
    dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_BTNSHADOW))));
    dc.DrawRectangle(left, top, right - left, 6);

    // The selection: a band in the channel and a mark under each end.
    if (m_selEnd > m_selStart || (m_selEnd == m_selStart && m_selEnd > m_min)) {
        const int x0 = seltrack::PosToX(m_selStart, m_min, m_max, width);
        const int x1 = seltrack::PosToX(m_selEnd, m_min, m_max, width);
        const wxColour sel = ToWxColour(GetWindowSysColor(this, COLOR_HIGHLIGHT));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(sel));
        // The extra pixel makes the band include both end columns.
        dc.DrawRectangle(x0, top + 1, x1 - x0 + 1, 4);
        dc.SetPen(wxPen(sel));
        for (int x : {x0, x1}) {
            // A small triangle under the channel marks each end of the selection.
            const wxPoint mark[3] = {wxPoint(x, mid + 6), wxPoint(x - 3, mid + 10), wxPoint(x + 3, mid + 10)};
            dc.DrawPolygon(3, mark);
        }
    }

    // The thumb.
    const int tx = seltrack::PosToX(m_pos, m_min, m_max, width);
    // The thumb is 8 pixels shorter than the client area, but never under 8 pixels tall.
    const int th = std::max(8, size.y - 8);
    // While dragging, the thumb is filled in the highlight colour.
    dc.SetBrush(wxBrush(ToWxColour(GetWindowSysColor(this, m_bDragging ? COLOR_HIGHLIGHT : COLOR_BTNFACE))));
    dc.SetPen(wxPen(ToWxColour(GetWindowSysColor(this, COLOR_3DDKSHADOW))));
    dc.DrawRectangle(tx - seltrack::kThumbHalf + 1, mid - th / 2, 2 * seltrack::kThumbHalf - 1, th);
}
