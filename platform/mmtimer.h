// Multimedia timers: the program's periodic heartbeat.
#pragma once

#include "platform/wintypes.h"

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u

struct TIMECAPS {
    UINT wPeriodMin = 0;
    UINT wPeriodMax = 0;
};
using LPTIMECAPS = TIMECAPS*;

using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// Minimum 1 ms, maximum 1,000,000 ms.  TIMERR_NOCANDO when caps is null
// or size is smaller than TIMECAPS.
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
// No-ops that accept what timeGetDevCaps reports (TIMERR_NOERROR) and
// refuse anything outside it (TIMERR_NOCANDO).
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// Calls callback on a timer thread of the layer every delay ms
// (TIME_PERIODIC) or once.  A periodic tick is due only after the callback
// of the previous one has returned, and the next due time keeps to the
// period's grid (no drift), skipping ticks that are already past.
// Returns the timer id, 0 when delay is outside 1..1,000,000 or callback is
// null.  The callback gets (id, 0, user, 0, 0).  resolution is accepted
// and not needed: every timer has a thread of its own that sleeps to the
// next due time.  A one-shot timer is gone once its callback has run.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops the timer; when it returns the callback is not running and will
// not run again (unless called from inside the callback itself: then the
// timer ends once the callback returns).  TIMERR_NOERROR, or
// TIMERR_NOCANDO for an id that names no timer (any more).
MMRESULT timeKillEvent(UINT id);
