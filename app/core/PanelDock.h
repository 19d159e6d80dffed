// The two panels docked under the main window (the file list and the
// Record Option panel): where they dock, how they slide in and out, and
// which one shows after each command.  At most one shows at a time.
//
// The geometry and timing live here, without a window: the main window
// hands its panels to CPanelDock through IPanelDockView and drives it with
// a timer (Advance) while a slide runs.
//
// A slide takes kSlideMs.  Sliding in, the panel comes out from under the
// main window's bottom edge, top to bottom: at each step the window stands
// higher than its dock point by the part still hidden, and only the part
// below the dock line shows (its visible band).  Sliding out runs the same
// way back, bottom to top; at the end the panel is hidden and left at its
// dock point.  Slides queue: a command given while one runs takes effect
// once those before it have run, as if each slide had run at once.
#pragma once

#include <deque>

#include "platform/wintypes.h"

namespace paneldock {

// The panels, numbered as [MainInterface] ShowFileListOrRecOptionDlg
// stores them.
enum Panel { PANEL_NONE = 0, PANEL_REC_OPTION = 1, PANEL_FILE_LIST = 2 };

constexpr int kSlideMs = 200;
// The step of the timer that drives a slide.
constexpr int kSlideStepMs = 10;
// After start, the panel open at the last exit slides in once this has
// passed and the main window shows.
constexpr int kShowPanelDelayMs = 200;

// The dock point: the main window's bottom-left corner.  extended: the
// window's outline with the frame the window manager draws, when known:
// then the point is the lower of the window's bottom and that outline's
// bottom laid from the window's top.
POINT GetDockPoint(const RECT& main, const RECT* extended = nullptr);

// How far the main window goes up so that a panel height rows high,
// docked at dockY, ends inside the work area [workTop, workBottom): as far
// as the panel would reach below it, but never so far that the main
// window's top (mainTop, its frame's outline where known) leaves the work
// area; 0 when the panel fits.
int RaiseToFit(int mainTop, int dockY, int height, int workTop, int workBottom);

// One step of a slide.
struct SlideFrame {
    int offsetY = 0;        // the window's top relative to the dock point (0 or less)
    int visibleTop = 0;     // first shown row, in the window
    int visibleHeight = 0;  // rows shown, from visibleTop down
    bool done = false;      // the slide has reached its end
};

// The step of a slide of a window height rows high, elapsedMs after it
// began.  show: sliding in; else out.
SlideFrame SlideFrameAt(bool show, int height, int elapsedMs);

// What the main window does for its panels.
class IPanelDockView {
public:
    virtual ~IPanelDockView() = default;
    virtual bool PanelExists(int panel) = 0;
    // The window is on the screen (also while it slides).
    virtual bool PanelShown(int panel) = 0;
    virtual POINT PanelTopLeft(int panel) = 0;
    virtual int PanelHeight(int panel) = 0;
    virtual POINT DockPoint() = 0;
    // Moves the window (no resize) and shows only its rows
    // [visibleTop, visibleTop + visibleHeight); visibleHeight < 0: all of it.
    virtual void PlacePanel(int panel, POINT topLeft, int visibleTop, int visibleHeight) = 0;
    virtual void ShowPanel(int panel, bool show) = 0;
    // A slide in has ended: the panel brings its contents up to date.
    virtual void OnPanelShown(int panel) = 0;
    // The work area of the monitor the main window shows on, and the main
    // window's top (the outline of its frame where known).
    virtual RECT WorkArea() = 0;
    virtual int MainTop() = 0;
    // Moves the main window up by dy rows (the panels follow it).
    virtual void RaiseMain(int dy) = 0;
};

class CPanelDock {
public:
    explicit CPanelDock(IPanelDockView& view) : m_view(view) {}

    // SlideFileList / SlideRecordOption: one slide of the panel, queued
    // after those that run.  A panel already where the slide would leave it
    // does not move.  Before a panel slides in, the main window goes up as
    // far as needed (RaiseToFit) for the panel to end inside the work area.
    void Slide(int panel, bool show, DWORD nowMs);
    // ToggleFileList / ToggleRecordOption: only when the panel exists.
    // showPanel (m_nShowPanel) becomes the panel when it was hidden, else
    // PANEL_NONE; showing it slides the other panel out first when that
    // one shows.  False when the panel does not exist.
    bool Toggle(int panel, int& showPanel, DWORD nowMs);
    // Runs the slides up to nowMs; true while one still runs.
    bool Advance(DWORD nowMs);
    bool IsSliding() const { return m_running || !m_queue.empty(); }
    // Where the panel will be once the queued slides have run.
    bool WillShow(int panel);
    // FollowMainWindow: each existing panel whose top-left corner is not at
    // the dock point is moved there; a sliding panel keeps its step.
    void Follow();
    // The main window was minimised: the panels it shows go with it;
    // restored: they come back at the dock point.
    void OnMainMinimized(bool minimized);

private:
    struct Step {
        int panel;
        bool show;
    };
    // Starts the next queued slide at startMs; false when none is left.
    bool StartNext(DWORD startMs);
    void ApplyFrame(const SlideFrame& f);
    void Finish();

    IPanelDockView& m_view;
    std::deque<Step> m_queue;
    bool m_running = false;
    Step m_current{PANEL_NONE, false};
    DWORD m_startMs = 0;
    int m_height = 0;
    SlideFrame m_frame;
    // Panels hidden with the minimised main window.
    bool m_hiddenWithMain[3] = {false, false, false};
};

}  // namespace paneldock
