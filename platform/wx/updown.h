// The arrows of an up-down control: two arrow buttons, one over the other
// (or side by side), and no number of their own.  A press on an arrow
// steps at once and again every 100 ms while it is held (after 400 ms),
// by 1 at first, by 5 after 2 s and by 20 after 5 s held; each step goes
// to the handler, +: the up (or right) arrow.  Any number of steps in
// either direction: what a step means is the handler's business.  Drawn
// in the colours of the window's skin (GetWindowSysColor).
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <functional>

namespace vrwx {

class UpDownArrows : public wxWindow {
public:
    UpDownArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, bool horizontal);

    void SetStepHandler(std::function<void(int delta)> fn) { m_onStep = std::move(fn); }
    bool IsHorizontal() const { return m_horizontal; }
    // The arrow at a point of the window: +1 up (right), -1 down (left).
    int ArrowAt(const wxPoint& p) const;
    // The middle of an arrow, in the window, for a click there.
    wxPoint ArrowCentre(int direction) const;
    // The steps of a press held for heldMs.
    static int StepOfHeld(int heldMs);

    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    wxRect ArrowRect(int direction) const;
    void OnPaint();
    void OnPress(const wxPoint& p);
    void OnRelease();
    void OnRepeat();
    void Step(int delta);

    bool m_horizontal;
    int m_pressed = 0;  // the arrow held down, 0 none
    bool m_inside = false;
    wxLongLong m_pressedAt = 0;
    wxTimer m_repeat;
    std::function<void(int)> m_onStep;
};

}  // namespace vrwx
