// A horizontal trackbar that draws its selection: a band in the channel
// with a mark at each end, as the trackbar of the cutter shows In and Out.
// It speaks to its parent as the system's trackbar does: WM_HSCROLL with
// TB_THUMBTRACK while the thumb is dragged, TB_THUMBPOSITION and
// TB_ENDTRACK when it is let go, then WM_NOTIFY NM_RELEASEDCAPTURE; the
// arrow, page, Home and End keys move it by a line, a page or to an end
// (followed by NM_RELEASEDCAPTURE as well).
#pragma once

#include "platform/wx/wnd.h"

class CSelTrackBar : public CWnd {
public:
    CSelTrackBar() = default;

    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int SetPageSize(int size);
    int GetPageSize() const { return m_page; }
    void SetSelection(int start, int end);
    void GetSelection(int& start, int& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    void ClearSel(BOOL redraw = FALSE);
    bool IsDragging() const { return m_bDragging; }

    bool HandlesPaint() const override { return true; }
    void OnDraw(wxDC& dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnAttached() override;

private:
    int Width() const;
    void Scroll(UINT code);
    void MoveTo(int pos, UINT code);

    int m_min = 0, m_max = 100;
    int m_pos = 0;
    int m_page = 20;
    int m_selStart = 0, m_selEnd = 0;
    bool m_bDragging = false;
};
