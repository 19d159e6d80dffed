/*
 * Wraps a wxSlider in the trackbar interface: range, position, page and line sizes and selection
 * pass through to the slider, with the range also kept in m_min and m_max for clamping. Once
 * attached, each scroll event of the slider becomes the WM_HSCROLL or WM_VSCROLL codes a
 * trackbar's parent expects.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CSliderCtrl

wxSlider* CSliderCtrl::Slider() const { return dynamic_cast<wxSlider*>(GetWxWindow()); }

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
    m_min = minPos;
    m_max = maxPos;
    // A range with no width is widened for the slider only: SetRange(5, 5) gives the slider 5..6
    // while m_min and m_max stay 5.
    if (wxSlider* s = Slider()) s->SetRange(minPos, maxPos > minPos ? maxPos : minPos + 1);
}

void CSliderCtrl::SetPos(int pos) {
    // Clamped to the range as given, not the widened one.
    if (wxSlider* s = Slider()) s->SetValue(pos < m_min ? m_min : (pos > m_max ? m_max : pos));
}

int CSliderCtrl::GetPos() const {
    wxSlider* s = Slider();
    // Without a slider the position reads as the range's low end.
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
    UINT msg = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // Code in the low word, the position cut to 16 bits in the high word, the slider's own handle
    // in lParam.
    parent->SendMessage(msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(GetPos())),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSliderCtrl::OnAttached() {
    CWnd::OnAttached();
    if (wxSlider* s = Slider()) {
        // The range is read back from the slider being attached, so clamping matches it.
        m_min = s->GetMin();
        m_max = s->GetMax();
    }
    wxEvtHandler* h = EventHook();
    // Each handler calls Skip so the slider keeps its default handling; a discrete step is
    // followed at once by TB_ENDTRACK, while dragging waits for the release.
    auto one = [this](UINT code) {
        return [this, code](wxScrollEvent& e) {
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
        Scroll(TB_THUMBPOSITION);
        Scroll(TB_ENDTRACK);
        NMHDR hdr;
        // After tracking ends, the parent also gets NM_RELEASEDCAPTURE.
        NotifyParent(NM_RELEASEDCAPTURE, &hdr);
    });
}
