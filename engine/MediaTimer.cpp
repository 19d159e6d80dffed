#include "engine/MediaTimer.h"

#include <atomic>

namespace {

// Window timer ids of heartbeats: one new id per start, kept apart from the
// small ids windows give their own timers.
std::atomic<UINT> g_lastTimerId{0x4D540000u};

constexpr UINT kMaxDelay = 1000000;

}  // namespace

CMediaTimer::CMediaTimer() = default;

CMediaTimer::~CMediaTimer() {
    if (m_bRunning) Stop();
}

BOOL CMediaTimer::Start(HWND hWnd, UINT uDelay, UINT uResolution) {
    if (m_bRunning) Stop();
    m_hWnd = hWnd;
    m_uDelay = uDelay;
    m_uResolution = uResolution;

    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) return FALSE;
    UINT resolution = uResolution;
    if (resolution < caps.wPeriodMin) resolution = caps.wPeriodMin;
    if (resolution > caps.wPeriodMax) resolution = caps.wPeriodMax;
    m_uResolution = resolution;

    timeBeginPeriod(resolution);
    const UINT id = ++g_lastTimerId;
    if (uDelay == 0 || uDelay > kMaxDelay || !hWnd || ::SetTimer(hWnd, id, uDelay, &CMediaTimer::TickProc) == 0) {
        // The period begun above is ended again, so begins and ends pair.
        timeEndPeriod(resolution);
        return FALSE;
    }
    m_uTimerId = id;
    m_bRunning = TRUE;
    return TRUE;
}

void CMediaTimer::Stop() {
    if (m_uTimerId != 0) {
        ::KillTimer(m_hWnd, m_uTimerId);
        m_uTimerId = 0;
    }
    if (m_bRunning) timeEndPeriod(m_uResolution);
    m_bRunning = FALSE;
    m_hWnd = nullptr;
}

void CMediaTimer::TickProc(HWND hWnd, UINT /*uMsg*/, UINT_PTR /*idEvent*/, DWORD /*dwTime*/) {
    // The window's own loop runs this, on the window's thread: the tick
    // goes to the window now rather than through its queue, which would
    // cost a post and a second turn of the loop for the same call a moment
    // later.
    ::SendMessage(hWnd, WM_COMMAND, ID_MEDIATIMER_TICK, 0);
}
