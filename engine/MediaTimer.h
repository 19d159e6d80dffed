// The program's heartbeat: a periodic timer of one window whose ticks hand
// WM_COMMAND ID_MEDIATIMER_TICK to that window.  The timer is the window's
// own (its thread's message loop keeps it), so no other thread wakes to
// drive it.
#pragma once

#include "platform/message.h"
#include "platform/mmtimer.h"
#include "platform/wintypes.h"

#define ID_MEDIATIMER_TICK 106

class CMediaTimer {
public:
    CMediaTimer();
    virtual ~CMediaTimer();
    CMediaTimer(const CMediaTimer&) = delete;
    CMediaTimer& operator=(const CMediaTimer&) = delete;

    // Starts (or restarts, when running) the timer: every uDelay ms
    // (1..1,000,000) the window hWnd gets WM_COMMAND with wParam
    // ID_MEDIATIMER_TICK and lParam 0.  uResolution is raised to the
    // device's minimum period and lowered to its maximum, and kept in
    // m_uResolution.  Call it, and Stop, on the window's thread.
    BOOL Start(HWND hWnd, UINT uDelay, UINT uResolution);
    // When it returns no tick is being posted any more.
    void Stop();

    // The window timer's proc, run by the window's own message loop on its
    // thread: hands one tick to hWnd's window procedure at once.  The timer
    // is due again only after the loop has run on, so a busy receiver never
    // faces a pile of ticks, and a receiver inside a nested message loop
    // still gets its ticks.
    static void TickProc(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);

    UINT m_uDelay = 200;
    UINT m_uResolution = 10;
    UINT m_uTimerId = 0;
    BOOL m_bRunning = FALSE;
    HWND m_hWnd = nullptr;
};
