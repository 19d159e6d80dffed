#include "engine/MediaTimer.h"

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
    const UINT id = timeSetEvent(m_uDelay, resolution, &CMediaTimer::TimeProc, reinterpret_cast<DWORD_PTR>(this),
                                 TIME_PERIODIC);
    if (id == 0) {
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
        // Waits for a running callback, so m_hWnd can change safely below.
        timeKillEvent(m_uTimerId);
        m_uTimerId = 0;
    }
    if (m_bRunning) timeEndPeriod(m_uResolution);
    m_bRunning = FALSE;
    m_hWnd = nullptr;
}

void CMediaTimer::TimeProc(UINT /*uTimerID*/, UINT /*uMsg*/, DWORD_PTR dwUser, DWORD_PTR /*dw1*/, DWORD_PTR /*dw2*/) {
    auto* timer = reinterpret_cast<CMediaTimer*>(dwUser);
    if (timer && timer->m_hWnd) PostMessageOnce(timer->m_hWnd, WM_COMMAND, ID_MEDIATIMER_TICK, 0);
}
