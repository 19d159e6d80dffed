// Window handles, message queues and timers.
//
// A window handle (HWND) is an opaque message target.  Anything that wants
// to receive messages derives from CMsgTarget; its handle is valid from
// construction until destruction, and a message posted to a handle that is
// gone is dropped (PostMessage returns FALSE), never delivered to freed
// memory.
//
//  - PostMessage queues a message to the target, from any thread; the
//    target handles it on its own thread (CMsgTarget::PostToQueue decides
//    where that is: the plain queue target below keeps a CMsgQueue, the
//    window layer turns it into an event of its GUI toolkit).
//  - SendMessage calls the target's handler directly on the caller's thread.
//
// Every thread has a message queue of its own, created on first use:
// PostThreadMessage posts to it, GetMessage / PeekMessage read from it, and
// thread timers (SetTimer without a window) put WM_TIMER into it.
//
// For a window layer (a GUI toolkit's windows as message targets):
//  - Derive from CMsgTarget.  Override PostToQueue to hand the message to
//    the toolkit's event queue (e.g. a queued call on the GUI thread) and,
//    when it runs on the GUI thread, pass the MSG to DispatchMessage: that
//    finds the target again by its handle (nothing happens if it is gone
//    meanwhile), ends the "waiting" state PostMessageOnce keeps for it and
//    calls WindowProc.  A layer that calls WindowProc some other way must
//    call MessageDelivered just before it does.
//  - Override SetTimer/KillTimer to use the toolkit's timers if wanted; the
//    default keeps them on a process-wide timer thread that posts WM_TIMER.
//  - Call DetachHandle() first thing in the destructor of the most derived
//    class: after it returns, no PostToQueue is running or will run, and
//    no WindowProc/SetTimer/KillTimer is running on another thread.
//  - Every message given to PostToQueue must eventually be dispatched (or
//    reported with MessageDelivered) unless the target is destroyed: a
//    message posted with PostMessageOnce that is silently dropped blocks
//    later ones of the same kind.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/wintypes.h"

struct HWND__;
using HWND = HWND__*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};
using LPMSG = MSG*;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// A thread-safe queue of messages with timers, the heart of every message
// loop in the program.
class CMsgQueue {
public:
    CMsgQueue();
    ~CMsgQueue();
    CMsgQueue(const CMsgQueue&) = delete;
    CMsgQueue& operator=(const CMsgQueue&) = delete;

    void Post(const MSG& msg);
    // Blocks until a message is there (or a timer is due).  FALSE for WM_QUIT.
    BOOL Get(MSG* msg);
    // As Get, but gives up after timeoutMs; returns FALSE then and leaves
    // msg->message == WM_NULL.
    BOOL GetTimed(MSG* msg, DWORD timeoutMs);
    BOOL Peek(MSG* msg, UINT removeFlags);
    // Filtered forms: a non-null hwnd takes only messages for that window,
    // a range other than 0..0 only messages inside it.  WM_QUIT always
    // matches.  Get returns FALSE for WM_QUIT; Peek TRUE when it found one.
    BOOL Get(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
    BOOL Peek(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
    size_t Size() const;

    // Periodic WM_TIMER with wParam = id for hwnd (may be null for a thread
    // timer).  A WM_TIMER is generated only when the queue holds nothing
    // else, and at most one is pending per timer, as Windows does.  Setting
    // an existing (hwnd, id) again restarts it with the new period.  A
    // period below 10 ms is taken as 10 ms.  With a proc, the WM_TIMER
    // carries it in lParam and DispatchMessage calls it.
    void SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(HWND hwnd, UINT_PTR id);
    BOOL HasTimer(HWND hwnd, UINT_PTR id) const;

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        ULONGLONG due;
        TIMERPROC proc;
    };
    // Under m_mutex.  remove: take the message (advance the timer).
    bool TakeMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove);
    bool TakeDueTimer(MSG* msg, ULONGLONG now, HWND hwnd, UINT lo, UINT hi, bool remove);
    ULONGLONG NextDue(HWND hwnd, UINT lo, UINT hi) const;
    // 1: got a message, 0: nothing (timed out), -1: WM_QUIT.
    int Wait(MSG* msg, HWND hwnd, UINT lo, UINT hi, DWORD timeoutMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> m_messages;
    std::deque<Timer> m_timers;
};

// Anything a window handle can name.
class CMsgTarget {
public:
    CMsgTarget();
    virtual ~CMsgTarget();
    CMsgTarget(const CMsgTarget&) = delete;
    CMsgTarget& operator=(const CMsgTarget&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Handles one message on the calling thread (SendMessage, and
    // DispatchMessage of a posted one).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Queues one message to the thread that owns this target.  Called by
    // PostMessage from any thread, under the handle table's lock: it must
    // not block and must not call back into the handle table.
    virtual void PostToQueue(const MSG& msg) = 0;

    // Window timers.  The default keeps them in a process-wide timer thread
    // that posts WM_TIMER (wParam id, lParam proc) to this handle with
    // PostMessageOnce, so at most one is pending per timer.  Periods below
    // 10 ms are taken as 10 ms.  Returns id (1 when id is 0, which still
    // names the timer 0).  With a proc, each tick calls proc(handle,
    // WM_TIMER, id, tick count) on the target's thread in place of
    // WindowProc.
    virtual UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    virtual BOOL KillTimer(UINT_PTR id);

    // Must be called by a derived destructor before members it needs in
    // WindowProc/PostToQueue are gone.  Idempotent; the base destructor
    // calls it too.
    void DetachHandle();

private:
    HWND m_hWnd;
};

// A message target that owns a queue; the owner pumps it with
// PumpOne/PumpUntil/PumpPending (tests, and anything without a window).
// Its window timers live in that queue too.
class CQueueTarget : public CMsgTarget {
public:
    CQueueTarget();
    ~CQueueTarget() override;

    // Calls Handler when it is set and returns its result; without one,
    // records the message in Received() and returns 0.  Override to react
    // differently.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostToQueue(const MSG& msg) override;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) override;
    BOOL KillTimer(UINT_PTR id) override;

    CMsgQueue& Queue() { return m_queue; }
    // Waits up to timeoutMs for one message and dispatches it; TRUE when
    // one was dispatched.
    BOOL PumpOne(DWORD timeoutMs);
    // Dispatches queued messages until pred() holds or timeoutMs has
    // passed; TRUE when pred() held.  pred() is checked at least every
    // 10 ms, so it may also watch state other threads change.
    BOOL PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs);
    // Dispatches everything that is queued now; returns how many.
    int PumpPending();

    std::function<LRESULT(UINT, WPARAM, LPARAM)> Handler;
    std::deque<MSG> Received() const;
    void ClearReceived();

private:
    CMsgQueue m_queue;
    mutable std::mutex m_recMutex;
    std::deque<MSG> m_received;
};

// The Windows calls.
// FALSE when hwnd names no live target.  A null hwnd posts a thread
// message to the calling thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts unless an identical message (same handle, message and wParam) that
// was posted with PostMessageOnce is still waiting: from the post until it
// is handed to WindowProc by DispatchMessage (or MessageDelivered is called
// for it).  TRUE when posted or already waiting; FALSE for a dead handle.
// The heartbeat uses it so that a busy receiver never faces a pile of
// ticks: a new tick is posted only after the previous one was taken.
BOOL PostMessageOnce(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Tells that a message of the target is about to be handed to its
// WindowProc, ending the wait PostMessageOnce keeps for (message, wParam).
// DispatchMessage does it itself; only a window layer that calls
// WindowProc by other means calls this, just before it does.
void MessageDelivered(HWND hwnd, UINT message, WPARAM wParam);
// Calls the target's WindowProc on the calling thread; 0 for a dead handle.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
// hwnd null: a thread timer on the calling thread's queue; returns the id
// (a new one when id is 0).  Otherwise the target's timer (CMsgTarget::
// SetTimer, with the proc).  0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A small number, unique for the life of the process, never 0.
DWORD GetCurrentThreadId();
// FALSE when the thread is unknown, has ended, or has no queue yet (a
// thread gets one with its first GetMessage/PeekMessage/thread timer, and
// a CWinThread before CreateThread returns).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// The calling thread's queue.  GetMessage returns FALSE on WM_QUIT, -1 on
// error.  Filters: a non-null hwnd matches only messages for that window,
// a range other than 0..0 only messages inside it; WM_QUIT always matches.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
// Delivers a message that names a window to that window's WindowProc (or,
// for a WM_TIMER that carries a TIMERPROC in lParam, to that proc).
// Thread messages (hwnd null) are left to the caller's loop (returns 0),
// except a thread timer's WM_TIMER with a proc, which calls the proc.
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_QUIT (wParam = exitCode) to the calling thread's queue.
void PostQuitMessage(int exitCode);
CMsgQueue& CurrentThreadQueue();
// Retires the calling thread's queue: PostThreadMessage to this thread
// fails from now on.  The end of a thread does it too; the thread class
// calls it before it signals its handle, so that a thread seen as ended
// never takes messages.
void EndCurrentThreadQueue();
