/*
 * Runs the slide queue for the two docked panels. Slide and Toggle append steps to m_queue.
 * StartNext takes the next step that really has to move, raises the main window if needed and
 * draws its first frame. Advance, driven by a timer, draws each later frame with SlideFrameAt
 * until the slide ends; then Finish settles the panel and the next step starts when the last one
 * was due to end. WillShow reads the queue from its back, so every decision sees the state after
 * all queued slides. Follow and OnMainMinimized keep the panels at the dock point as the main
 * window moves or minimises.
 */
#include "app/core/PanelDock.h"

#include <algorithm>

namespace paneldock {

namespace {

bool IsPanel(int panel) { return panel == PANEL_REC_OPTION || panel == PANEL_FILE_LIST; }

int OtherPanel(int panel) { return panel == PANEL_FILE_LIST ? PANEL_REC_OPTION : PANEL_FILE_LIST; }

}  // namespace

POINT GetDockPoint(const RECT& main, const RECT* extended) {
    POINT p{main.left, main.bottom};
    // With the outline, y grows by how far the outline, laid from the window's top, reaches past
    // the bottom. Top 100, bottom 400 and an outline 310 high give 100 + 310 - 400 = 10, so y is
    // 410. A shorter outline adds nothing.
    if (extended) p.y += std::max<LONG>(0, main.top + (extended->bottom - extended->top) - main.bottom);
    return p;
}

int RaiseToFit(int mainTop, int dockY, int height, int workTop, int workBottom) {
    const int beyond = dockY + height - workBottom;
    if (beyond <= 0) return 0;
    // Example: dockY 600, height 300 and workBottom 800 give beyond 100. With mainTop 50 and
    // workTop 0 the raise is min(100, 50) = 50, so the window's top stays in the work area.
    return std::min(beyond, std::max(0, mainTop - workTop));
}

SlideFrame SlideFrameAt(bool show, int height, int elapsedMs) {
    SlideFrame f;
    if (height <= 0) {
        f.done = true;
        return f;
    }
    int shown;
    // A negative elapsed time counts as finished, just as one past kSlideMs does, so the panel
    // lands at its end state.
    if (elapsedMs >= kSlideMs || elapsedMs < 0) {
        f.done = true;
        shown = show ? height : 0;
    } else {
        // The product is taken in long long so a tall window times the elapsed milliseconds cannot
        // overflow int. Height 300 at 50 ms gives passed 75. Sliding in, that shows 75 rows from
        // row 225, with the window 225 rows above the dock point. Sliding out, it shows 225 rows.
        const int passed = static_cast<int>(static_cast<long long>(height) * elapsedMs / kSlideMs);
        shown = show ? passed : height - passed;
    }
    f.offsetY = -(height - shown);
    f.visibleTop = height - shown;
    f.visibleHeight = shown;
    return f;
}

void CPanelDock::Slide(int panel, bool show, DWORD nowMs) {
    // Only the two panel numbers are queued. A waiting step is started later by Advance, once the
    // running slide ends.
    if (!IsPanel(panel)) return;
    m_queue.push_back({panel, show});
    if (!m_running) StartNext(nowMs);
}

bool CPanelDock::Toggle(int panel, int& showPanel, DWORD nowMs) {
    if (!IsPanel(panel) || !m_view.PanelExists(panel)) return false;
    // The decision uses WillShow, not what is on screen, so a second toggle during a slide
    // reverses the queued end state. Queuing the other panel's slide out first keeps at most one
    // panel shown once the queue has run.
    if (!WillShow(panel)) {
        showPanel = panel;
        const int other = OtherPanel(panel);
        if (m_view.PanelExists(other) && WillShow(other)) Slide(other, false, nowMs);
        Slide(panel, true, nowMs);
    } else {
        showPanel = PANEL_NONE;
        Slide(panel, false, nowMs);
    }
    return true;
}

bool CPanelDock::WillShow(int panel) {
    // The newest queued step for the panel wins, then the slide that is running, and only then the
    // window's current state.
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it)
        if (it->panel == panel) return it->show;
    if (m_running && m_current.panel == panel) return m_current.show;
    return m_view.PanelExists(panel) && m_view.PanelShown(panel);
}

bool CPanelDock::StartNext(DWORD startMs) {
    while (!m_queue.empty()) {
        const Step step = m_queue.front();
        m_queue.pop_front();
        // Steps for panels that no longer exist are dropped. A panel already in the wanted state
        // is just re-docked, and the loop goes on to the next step.
        if (!m_view.PanelExists(step.panel)) continue;
        if (m_view.PanelShown(step.panel) == step.show) {
            // Already there: docked, nothing slides.
            m_view.PlacePanel(step.panel, m_view.DockPoint(), 0, -1);
            continue;
        }
        m_height = m_view.PanelHeight(step.panel);
        if (step.show) {
            const RECT work = m_view.WorkArea();
            // The raise is worked out from the dock point before the move. The first frame below
            // reads the dock point again, after RaiseMain has moved the window and its panels.
            const int up = RaiseToFit(m_view.MainTop(), m_view.DockPoint().y, m_height, work.top, work.bottom);
            if (up > 0) m_view.RaiseMain(up);
        }
        m_current = step;
        m_running = true;
        m_startMs = startMs;
        // The elapsed-0 frame for a slide in shows no rows. It is placed before ShowPanel, so the
        // window appears already positioned with an empty band.
        ApplyFrame(SlideFrameAt(step.show, m_height, 0));
        if (step.show) m_view.ShowPanel(step.panel, true);
        return true;
    }
    m_running = false;
    return false;
}

void CPanelDock::ApplyFrame(const SlideFrame& f) {
    // The frame is kept so Follow can draw the same step again at a moved dock point.
    m_frame = f;
    const POINT dock = m_view.DockPoint();
    m_view.PlacePanel(m_current.panel, POINT{dock.x, dock.y + f.offsetY}, f.visibleTop, f.visibleHeight);
}

void CPanelDock::Finish() {
    const int panel = m_current.panel;
    m_running = false;
    if (m_current.show) {
        m_view.PlacePanel(panel, m_view.DockPoint(), 0, -1);
        m_view.OnPanelShown(panel);
    } else {
        // A panel sliding out is hidden first, then put back at the dock point with all its rows,
        // so its next slide starts from the dock.
        m_view.ShowPanel(panel, false);
        m_view.PlacePanel(panel, m_view.DockPoint(), 0, -1);
    }
}

bool CPanelDock::Advance(DWORD nowMs) {
    while (m_running) {
        // The unsigned subtraction still gives the right gap after the millisecond counter wraps.
        // The clamp to kSlideMs keeps the cast to int in range. If a late tick spans several
        // slides, each one is finished and the next starts at the time the last was due to end.
        // Example: a tick 450 ms after the first start finishes slides one and two, then draws
        // slide three at 50 ms.
        const SlideFrame f = SlideFrameAt(m_current.show, m_height, static_cast<int>(std::min<DWORD>(nowMs - m_startMs, kSlideMs)));
        if (!f.done) {
            ApplyFrame(f);
            return true;
        }
        const DWORD ended = m_startMs + kSlideMs;
        Finish();
        StartNext(ended);
    }
    return IsSliding();
}

void CPanelDock::Follow() {
    const POINT dock = m_view.DockPoint();
    for (int panel : {PANEL_FILE_LIST, PANEL_REC_OPTION}) {
        if (!m_view.PanelExists(panel)) continue;
        // A sliding panel has its stored frame drawn again relative to the new dock point, so its
        // visible band does not jump.
        if (m_running && m_current.panel == panel) {
            ApplyFrame(m_frame);
            continue;
        }
        const POINT at = m_view.PanelTopLeft(panel);
        if (at.x != dock.x || at.y != dock.y) m_view.PlacePanel(panel, dock, 0, -1);
    }
}

void CPanelDock::OnMainMinimized(bool minimized) {
    if (minimized) {
        // What is queued happens at once: the panels go with the window.
        while (m_running) {
            Finish();
            StartNext(m_startMs);
        }
        for (int panel : {PANEL_FILE_LIST, PANEL_REC_OPTION}) {
            // The array is indexed by panel number (1 and 2). Only panels that were on screen are
            // brought back on restore.
            m_hiddenWithMain[panel] = m_view.PanelExists(panel) && m_view.PanelShown(panel);
            if (m_hiddenWithMain[panel]) m_view.ShowPanel(panel, false);
        }
        return;
    }
    for (int panel : {PANEL_FILE_LIST, PANEL_REC_OPTION}) {
        if (!m_hiddenWithMain[panel]) continue;
        m_hiddenWithMain[panel] = false;
        // A panel destroyed while the window was minimised is only forgotten, not shown.
        if (!m_view.PanelExists(panel)) continue;
        m_view.PlacePanel(panel, m_view.DockPoint(), 0, -1);
        m_view.ShowPanel(panel, true);
    }
}

}  // namespace paneldock
