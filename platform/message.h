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
    size_t Size() const;

    // Periodic WM_TIMER with wParam = id for hwnd (may be null for a thread
    // timer).  A WM_TIMER is generated only when the queue holds nothing
    // else, and at most one is pending per timer, as Windows does.
    void SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(HWND hwnd, UINT_PTR id);

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        ULONGLONG due;
    };
    bool TakeDueTimer(MSG* msg, ULONGLONG now);
    ULONGLONG NextDue() const;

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
    // that posts WM_TIMER to this handle, at most one pending per timer.
    virtual UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    virtual BOOL KillTimer(UINT_PTR id);

    // Must be called by a derived destructor before members it needs in
    // WindowProc/PostToQueue are gone.  Idempotent; the base destructor
    // calls it too.
    void DetachHandle();

private:
    HWND m_hWnd;
};

// A message target that owns a queue; the owner pumps it with
// GetMessage/PumpOne/PumpUntil (tests, and anything without a window).
class CQueueTarget : public CMsgTarget {
public:
    CQueueTarget();
    ~CQueueTarget() override;

    // Default: records the message in Received() and returns 0.  Override
    // or set Handler to react.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostToQueue(const MSG& msg) override;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) override;
    BOOL KillTimer(UINT_PTR id) override;

    CMsgQueue& Queue() { return m_queue; }
    // Dispatches queued messages until pred() holds or timeoutMs has
    // passed; TRUE when pred() held.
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
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
// hwnd null: a thread timer on the calling thread's queue; returns the id
// (a new one when id is 0).  Otherwise the target's timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

DWORD GetCurrentThreadId();
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// The calling thread's queue.  GetMessage returns FALSE on WM_QUIT, -1 on
// error.  hwnd filters are not supported (pass nullptr) except that a
// non-null hwnd in PeekMessage matches only messages for that window.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
// Delivers a message that names a window to that window's WindowProc;
// thread messages (hwnd null) are left to the caller's loop (returns 0).
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
CMsgQueue& CurrentThreadQueue();
