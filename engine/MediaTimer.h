// The program's heartbeat: a periodic multimedia timer whose callback
// posts WM_COMMAND ID_MEDIATIMER_TICK to one window.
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

    // Starts (or restarts, when running) the timer: every uDelay ms the
    // window hWnd gets WM_COMMAND with wParam ID_MEDIATIMER_TICK and
    // lParam 0.  uResolution is raised to the device's minimum period and
    // lowered to its maximum, and kept in m_uResolution.
    BOOL Start(HWND hWnd, UINT uDelay, UINT uResolution);
    // When it returns no tick is being posted any more.
    void Stop();

    // The timer callback (on the timer's thread): posts one tick to the
    // timer object's window (dwUser).  A tick is posted only when the
    // previous one has been handed to the window, so a busy receiver never
    // faces a pile of ticks.
    static void TimeProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

    UINT m_uDelay = 200;
    UINT m_uResolution = 10;
    UINT m_uTimerId = 0;
    BOOL m_bRunning = FALSE;
    HWND m_hWnd = nullptr;
};
