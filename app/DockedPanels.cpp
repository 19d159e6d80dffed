/*
 * Adapts the main dialog's two docked panels to the panel-dock rules and feeds the main dialog's
 * moves, resizes, minimising and slide commands into the dock. CMainPanelView answers the dock's
 * questions about each panel's window and carries out its placements, creating a panel's window
 * only when it is about to show or be measured. MapPanelMessages makes the view and then the dock,
 * and it must run first because the slide, toggle and query methods use m_panelDock without a
 * check. Slides run on a timer: each step asks the dock to advance to the current tick count, and
 * the timer stops once the dock reports nothing left to move.
 */
#include "app/DockedPanels.h"

#include <wx/display.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "app/FileListPanel.h"
#include "app/RecOptionPanel.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"
#include "platform/sync.h"
#include "platform/wx/gdi.h"

using paneldock::PANEL_FILE_LIST;
using paneldock::PANEL_REC_OPTION;

// ---------------------------------------------------------------------
// The panels' windows

CWnd* CMainPanelView::Window(int panel) {
    CWnd* w = nullptr;
    if (panel == PANEL_FILE_LIST)
        w = m_main.FileListPanel();
    else if (panel == PANEL_REC_OPTION && m_main.RecOptionPanel())
        w = &m_main.RecOptionPanel()->Frame();
    // A panel object whose window is not created yet counts as absent here, so placing and hiding
    // skip it.
    return w && w->HasWindow() ? w : nullptr;
}

CWnd* CMainPanelView::BuiltWindow(int panel) {
    if (panel == PANEL_FILE_LIST && m_main.FileListPanel()) m_main.FileListPanel()->EnsureWindow();
    if (panel == PANEL_REC_OPTION && m_main.RecOptionPanel()) m_main.RecOptionPanel()->BuildFrame();
    // Looked up again after building, so the result is still null if creation made no window.
    return Window(panel);
}

bool CMainPanelView::PanelExists(int panel) {
    // Checks only the panel object, so a panel can exist before its window does.
    if (panel == PANEL_FILE_LIST) return m_main.FileListPanel() != nullptr;
    return panel == PANEL_REC_OPTION && m_main.RecOptionPanel();
}

bool CMainPanelView::PanelShown(int panel) {
    CWnd* w = Window(panel);
    return w && w->GetWxWindow()->IsShown();
}

POINT CMainPanelView::PanelTopLeft(int panel) {
    RECT r{};
    if (CWnd* w = Window(panel)) w->GetWindowRect(&r);
    return POINT{r.left, r.top};
}

int CMainPanelView::PanelHeight(int panel) {
    // Asked as the panel starts to slide in.
    RECT r{};
    if (CWnd* w = BuiltWindow(panel)) w->GetWindowRect(&r);
    // A panel with no window leaves r zeroed and reports height 0.
    return r.bottom - r.top;
}

POINT CMainPanelView::DockPoint() { return m_main.GetDockPoint(); }

void CMainPanelView::PlacePanel(int panel, POINT topLeft, int visibleTop, int visibleHeight) {
    CWnd* w = Window(panel);
    if (!w) return;
    RECT r;
    w->GetWindowRect(&r);
    // Moved only when the corner differs, so repeated placements during a slide do not send
    // redundant moves.
    if (r.left != topLeft.x || r.top != topLeft.y) w->SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    vrwx::SetVisibleRows(w->GetWxWindow(), visibleTop, visibleHeight);
}

void CMainPanelView::ShowPanel(int panel, bool show) {
    // Showing builds the window first; hiding uses Window, so no window is ever created just to
    // hide it.
    if (CWnd* w = show ? BuiltWindow(panel) : Window(panel)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CMainPanelView::OnPanelShown(int panel) {
    if (panel == PANEL_FILE_LIST) {
        if (m_main.FileListPanel()) m_main.FileListPanel()->OnActiveColorsChanged();
    } else if (CRecOptionPanel* p = m_main.RecOptionPanel()) {
        p->OnShown();
    }
}

RECT CMainPanelView::WorkArea() {
    const int index = m_main.GetWxWindow() ? wxDisplay::GetFromWindow(m_main.GetWxWindow()) : wxNOT_FOUND;
    // Falls back to display 0 when the main window has no toolkit window or lies on no display.
    const wxRect r = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    // Converts x/y/width/height to edges; a client area at 0,0 sized 1920x1040 gives right 1920
    // and bottom 1040.
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

int CMainPanelView::MainTop() {
    RECT r{}, frame{};
    m_main.GetWindowRect(&r);
    // The smaller y of the two is the higher edge, so the invisible frame border does not hide
    // part of the window top.
    if (vrwx::GetExtendedFrameBounds(m_main.GetSafeHwnd(), &frame)) return std::min(r.top, frame.top);
    return r.top;
}

void CMainPanelView::RaiseMain(int dy) {
    RECT r{};
    m_main.GetWindowRect(&r);
    // Only the position changes; a positive dy moves the window up, a negative one moves it down.
    m_main.SetWindowPos(nullptr, r.left, r.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---------------------------------------------------------------------
// The main window's side

void CVeltriscoRecorderDlg::MapPanelMessages() {
    m_panelView = std::make_unique<CMainPanelView>(*this);
    // The dock keeps a reference to the view, so the view is made first.
    m_panelDock = std::make_unique<paneldock::CPanelDock>(*m_panelView);
    // After the default handling, the panels go where the window went.  A
    // change of size moves the bottom edge too (the menu bar settles once
    // the window shows).
    MapMessage(WM_MOVE, [this](WPARAM, LPARAM) -> LRESULT {
        const LRESULT r = Default();
        FollowMainWindow();
        return r;
    });
    MapMessage(WM_SIZE, [this](WPARAM w, LPARAM) -> LRESULT {
        const LRESULT r = Default();
        // Minimising is handled by the iconize hook, so the panels do not follow the minimised
        // window's rectangle.
        if (w != SIZE_MINIMIZED) FollowMainWindow();
        return r;
    });
}

POINT CVeltriscoRecorderDlg::GetDockPoint() {
    RECT r{};
    GetWindowRect(&r);
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    RECT extended{};
    // Extended frame bounds are used only when all three conditions hold and the call succeeds;
    // otherwise the plain window rectangle decides the point.
    if (app && app->m_bVista && app->m_frameHelper.IsLoaded() &&
        app->m_frameHelper.GetExtendedFrameBounds(GetSafeHwnd(), &extended))
        return paneldock::GetDockPoint(r, &extended);
    return paneldock::GetDockPoint(r);
}

void CVeltriscoRecorderDlg::RunPanelSlides() {
    if (!m_panelDock->Advance(GetTickCount())) {
        KillTimer(TIMER_PANEL_SLIDE);
        return;
    }
    // The timer is set only when it is not already running, so a repeated call during a slide
    // leaves the running timer alone.
    if (!HasTimer(TIMER_PANEL_SLIDE)) SetTimer(TIMER_PANEL_SLIDE, paneldock::kSlideStepMs);
}

void CVeltriscoRecorderDlg::SlideFileList(BOOL bShow) {
    m_panelDock->Slide(PANEL_FILE_LIST, bShow != FALSE, GetTickCount());
    RunPanelSlides();
}

void CVeltriscoRecorderDlg::SlideRecordOption(BOOL bShow) {
    m_panelDock->Slide(PANEL_REC_OPTION, bShow != FALSE, GetTickCount());
    RunPanelSlides();
}

void CVeltriscoRecorderDlg::ToggleFileList() {
    // When the dock reports no change, no timer starts and the window is not brought forward.
    if (!m_panelDock->Toggle(PANEL_FILE_LIST, m_main.m_nShowPanel, GetTickCount())) return;
    RunPanelSlides();
    SetForegroundWindow();
}

void CVeltriscoRecorderDlg::ToggleRecordOption() {
    if (!m_panelDock->Toggle(PANEL_REC_OPTION, m_main.m_nShowPanel, GetTickCount())) return;
    RunPanelSlides();
    SetForegroundWindow();
}

// Reports where the panel is heading, so a panel that is still sliding in already counts as shown.
bool CVeltriscoRecorderDlg::IsFileListShown() { return m_panelDock->WillShow(PANEL_FILE_LIST); }

void CVeltriscoRecorderDlg::FollowMainWindow() {
    // The null check lets this run harmlessly before the dock is made.
    if (m_panelDock) m_panelDock->Follow();
}

void CVeltriscoRecorderDlg::HookPanelsToMinimize() {
    // Minimised, the window takes the panel it shows along; restored, the
    // panel comes back docked.
    EventHook()->Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
        // Skip lets the toolkit's own minimise and restore handling still run.
        e.Skip();
        if (m_panelDock) m_panelDock->OnMainMinimized(e.IsIconized());
    });
}

bool CVeltriscoRecorderDlg::PanelsSliding() { return m_panelDock->IsSliding(); }
