// Window handles, message queues, thread queues and timers.
//
// Locks, always taken in this order and never the other way round:
//   handle table -> a target's queue (PostToQueue runs under the table lock)
//   thread-queue registry -> a thread's queue
// The window-timer thread and the queues never take the handle table while
// they hold their own lock.
#include "platform/message.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/sync.h"

namespace {

// SetTimer raises any smaller elapse to this, so a 0 ms timer cannot spin and NextGridPoint never
// divides by zero.
constexpr UINT kMinTimerMs = 10;
// No timer to wait for; Wait then blocks on the condition variable with no deadline.
constexpr ULONGLONG kNever = std::numeric_limits<ULONGLONG>::max();

std::chrono::steady_clock::time_point TickToTime(ULONGLONG tick) {
    // GetTickCount64 counts steady_clock milliseconds.
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(tick));
}

// A filter of 0, 0 accepts every message; otherwise the range is inclusive.
bool InRange(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    // WM_QUIT passes every window and range filter, so a filtered GetMessage still ends its loop.
    if (m.message == WM_QUIT) return true;
    if (hwnd && m.hwnd != hwnd) return false;
    return InRange(m.message, lo, hi);
}

// The next point of the timer's grid after now.
ULONGLONG NextGridPoint(ULONGLONG due, UINT elapse, ULONGLONG now) {
    if (due > now) return due;
    // Skips whole periods, so missed ticks collapse into one and the grid stays on the first due
    // time: due 1000, elapse 100, now 1250 gives 1000 + 100 * (250 / 100 + 1) = 1300.
    return due + static_cast<ULONGLONG>(elapse) * ((now - due) / elapse + 1);
}

// Thread-timer procs handed to SetTimer.  DispatchMessage calls a WM_TIMER's
// lParam only when it is one of these, so a WM_TIMER posted by hand with
// some other lParam is never taken for code.
struct TimerProcs {
    std::mutex mutex;
    std::unordered_set<LPARAM> procs;
};
TimerProcs& Procs() {
    // A heap object that is never deleted, so detached threads and late static destructors can
    // still use it; Handles, WindowTimers and Queues follow the same pattern.
    static TimerProcs* p = new TimerProcs;
    return *p;
}
void RememberProc(TIMERPROC proc) {
    // Null procs are not recorded and entries are never removed, so a proc once handed to SetTimer
    // stays callable from any WM_TIMER.
    if (!proc) return;
    TimerProcs& p = Procs();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.procs.insert(reinterpret_cast<LPARAM>(proc));
}
TIMERPROC KnownProc(LPARAM l) {
    if (!l) return nullptr;
    TimerProcs& p = Procs();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.procs.count(l) ? reinterpret_cast<TIMERPROC>(l) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------
// CMsgQueue

CMsgQueue::CMsgQueue() = default;
CMsgQueue::~CMsgQueue() = default;

// notify_all rather than notify_one, since waiters with different filters may share the queue and
// only some of them can take this message.
void CMsgQueue::Post(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(msg);
    }
    m_cv.notify_all();
}

// Runs under m_mutex held by the caller; takes the oldest matching message and leaves it in place
// when remove is false.
bool CMsgQueue::TakeMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        *msg = *it;
        if (remove) m_messages.erase(it);
        return true;
    }
    return false;
}

// Timers are never queued as messages: a due one is turned into a WM_TIMER here, earliest due
// first, with its proc in lParam for DispatchMessage. Removing advances the due time to the next
// grid point; a peek without remove reports the same tick again.
bool CMsgQueue::TakeDueTimer(MSG* msg, ULONGLONG now, HWND hwnd, UINT lo, UINT hi, bool remove) {
    if (!InRange(WM_TIMER, lo, hi)) return false;
    Timer* best = nullptr;
    for (Timer& t : m_timers) {
        if (hwnd && t.hwnd != hwnd) continue;
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
    }
    if (!best) return false;
    msg->hwnd = best->hwnd;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    msg->lParam = reinterpret_cast<LPARAM>(best->proc);
    msg->time = static_cast<DWORD>(now);
    if (remove) best->due = NextGridPoint(best->due, best->elapse, now);
    return true;
}

ULONGLONG CMsgQueue::NextDue(HWND hwnd, UINT lo, UINT hi) const {
    if (!InRange(WM_TIMER, lo, hi)) return kNever;
    ULONGLONG next = kNever;
    for (const Timer& t : m_timers)
        if (!hwnd || t.hwnd == hwnd) next = std::min(next, t.due);
    return next;
}

// Returns 1 for a message, -1 for WM_QUIT and 0 on timeout. Posted messages are looked at before
// due timers, and each wake-up, spurious or not, rescans both.
int CMsgQueue::Wait(MSG* msg, HWND hwnd, UINT lo, UINT hi, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool infinite = timeoutMs == INFINITE;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG m;
        if (TakeMessage(&m, hwnd, lo, hi, true) || TakeDueTimer(&m, GetTickCount64(), hwnd, lo, hi, true)) {
            *msg = m;
            return m.message == WM_QUIT ? -1 : 1;
        }
        const ULONGLONG now = GetTickCount64();
        if (!infinite && now >= deadline) {
            *msg = MSG{};
            return 0;
        }
        // Sleeps until the earliest matching timer or the deadline; Post and SetTimer notify to
        // cut the sleep short.
        ULONGLONG wake = NextDue(hwnd, lo, hi);
        if (!infinite) wake = std::min(wake, deadline);
        if (wake == kNever)
            m_cv.wait(lock);
        else
            m_cv.wait_until(lock, TickToTime(wake));
    }
}

BOOL CMsgQueue::Get(MSG* msg) { return Get(msg, nullptr, 0, 0); }

// FALSE only for WM_QUIT, since an infinite wait cannot time out.
BOOL CMsgQueue::Get(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return Wait(msg, hwnd, filterMin, filterMax, INFINITE) == 1 ? TRUE : FALSE;
}

// FALSE covers both a timeout and a WM_QUIT, which is removed either way; msg then holds the quit
// message or, on timeout, a zeroed MSG.
BOOL CMsgQueue::GetTimed(MSG* msg, DWORD timeoutMs) { return Wait(msg, nullptr, 0, 0, timeoutMs) == 1 ? TRUE : FALSE; }

BOOL CMsgQueue::Peek(MSG* msg, UINT removeFlags) { return Peek(msg, nullptr, 0, 0, removeFlags); }

// Never waits; without PM_REMOVE neither the message nor the timer's due time changes.
BOOL CMsgQueue::Peek(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    MSG m;
    if (TakeMessage(&m, hwnd, filterMin, filterMax, remove) ||
        TakeDueTimer(&m, GetTickCount64(), hwnd, filterMin, filterMax, remove)) {
        *msg = m;
        return TRUE;
    }
    return FALSE;
}

size_t CMsgQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

// Setting an existing (hwnd, id) pair replaces it and restarts its countdown from now; the notify
// lets a waiter that planned to sleep past the new due time recompute.
void CMsgQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    RememberProc(proc);
    const UINT elapse = std::max(elapseMs, kMinTimerMs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const ULONGLONG due = GetTickCount64() + elapse;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != m_timers.end())
            *it = Timer{hwnd, id, elapse, due, proc};
        else
            m_timers.push_back(Timer{hwnd, id, elapse, due, proc});
    }
    m_cv.notify_all();
}

BOOL CMsgQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end()) return FALSE;
    m_timers.erase(it);
    return TRUE;
}

BOOL CMsgQueue::HasTimer(HWND hwnd, UINT_PTR id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; })
               ? TRUE
               : FALSE;
}

// ---------------------------------------------------------------------
// The handle table

namespace {

// Shared so a TargetCall keeps the entry alive after DetachHandle erases it from the table.
struct TargetEntry {
    CMsgTarget* target = nullptr;
    // Threads now inside WindowProc/SetTimer/KillTimer of the target (one
    // entry per nested call).
    std::vector<std::thread::id> callers;
    // (message, wParam) posted with PostMessageOnce and not yet delivered.
    std::set<std::pair<UINT, WPARAM>> waiting;
};
using EntryRef = std::shared_ptr<TargetEntry>;

struct HandleTable {
    std::mutex mutex;
    std::condition_variable callerLeft;
    std::unordered_map<HWND, EntryRef> entries;
    UINT_PTR created = 0;
};

HandleTable& Handles() {
    static HandleTable* t = new HandleTable;
    return *t;
}

// Holds a live target for one call made outside the table lock; the
// target's DetachHandle waits until every such call of another thread has
// left.
class TargetCall {
public:
    // Registers this thread as a caller under the table lock, or leaves the call empty for an
    // unknown handle. For a dispatched message it also clears the (message, wParam) pair, so a
    // PostMessageOnce made while the handler runs queues a fresh copy instead of being dropped.
    explicit TargetCall(HWND hwnd, const MSG* delivered = nullptr) {
        if (!hwnd) return;
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.entries.find(hwnd);
        if (it == t.entries.end()) return;
        m_entry = it->second;
        m_entry->callers.push_back(std::this_thread::get_id());
        if (delivered) m_entry->waiting.erase({delivered->message, delivered->wParam});
    }
    // Removes one caller entry of this thread, matching one nested call, then wakes a DetachHandle
    // that may be waiting.
    ~TargetCall() {
        if (!m_entry) return;
        HandleTable& t = Handles();
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            auto& c = m_entry->callers;
            auto it = std::find(c.begin(), c.end(), std::this_thread::get_id());
            if (it != c.end()) c.erase(it);
        }
        t.callerLeft.notify_all();
    }
    TargetCall(const TargetCall&) = delete;
    TargetCall& operator=(const TargetCall&) = delete;

    CMsgTarget* get() const { return m_entry ? m_entry->target : nullptr; }
    explicit operator bool() const { return m_entry != nullptr; }

private:
    EntryRef m_entry;
};

// The default window timers: one thread for the whole process, posting
// WM_TIMER with PostMessageOnce.
class WindowTimers {
public:
    static WindowTimers& Instance() {
        static WindowTimers* w = new WindowTimers;
        return *w;
    }

    // The timer thread starts on the first Set and runs detached for the rest of the process. The
    // one caller passes an elapse already raised to kMinTimerMs.
    void Set(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
        RememberProc(proc);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const ULONGLONG due = GetTickCount64() + elapse;
            auto it = Find(hwnd, id);
            if (it != m_timers.end())
                *it = Timer{hwnd, id, elapse, due, proc};
            else
                m_timers.push_back(Timer{hwnd, id, elapse, due, proc});
            if (!m_started) {
                m_started = true;
                std::thread([this] { Loop(); }).detach();
            }
        }
        m_cv.notify_all();
    }

    bool Kill(HWND hwnd, UINT_PTR id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = Find(hwnd, id);
        if (it == m_timers.end()) return false;
        m_timers.erase(it);
        return true;
    }

    void KillAll(HWND hwnd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    }

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        ULONGLONG due;
        TIMERPROC proc;
    };

    std::vector<Timer>::iterator Find(HWND hwnd, UINT_PTR id) {
        return std::find_if(m_timers.begin(), m_timers.end(),
                            [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    }

    // Due timers are copied and advanced under the lock, then posted with the lock released.
    // PostMessageOnce drops a tick whose earlier WM_TIMER is still undelivered, so a slow target
    // has at most one pending tick per timer.
    void Loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_timers.empty()) {
                m_cv.wait(lock);
                continue;
            }
            const ULONGLONG now = GetTickCount64();
            std::vector<Timer> fire;
            ULONGLONG next = kNever;
            for (Timer& t : m_timers) {
                if (t.due <= now) {
                    fire.push_back(t);
                    t.due = NextGridPoint(t.due, t.elapse, now);
                }
                next = std::min(next, t.due);
            }
            if (fire.empty()) {
                // Sleeps to the earliest due time; Set notifies when a sooner timer arrives.
                m_cv.wait_until(lock, TickToTime(next));
                continue;
            }
            lock.unlock();
            std::vector<HWND> gone;
            for (const Timer& t : fire)
                if (!PostMessageOnce(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc))) gone.push_back(t.hwnd);
            lock.lock();
            for (HWND h : gone) std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == h; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Timer> m_timers;
    bool m_started = false;
};

}  // namespace

// ---------------------------------------------------------------------
// CMsgTarget

CMsgTarget::CMsgTarget() {
    HandleTable& t = Handles();
    auto entry = std::make_shared<TargetEntry>();
    entry->target = this;
    std::lock_guard<std::mutex> lock(t.mutex);
    // Handles are never reused, so a stale one can never reach a newer
    // target.
    m_hWnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10000) + (++t.created) * 8);
    t.entries[m_hWnd] = std::move(entry);
}

CMsgTarget::~CMsgTarget() { DetachHandle(); }

// Erasing the entry first stops new calls and posts from finding the target; the wait then lets
// calls already inside on other threads finish. A second call finds no entry and returns at once,
// so both CQueueTarget's destructor and this base destructor can call it.
void CMsgTarget::DetachHandle() {
    HandleTable& t = Handles();
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        auto it = t.entries.find(m_hWnd);
        if (it == t.entries.end()) return;
        EntryRef entry = std::move(it->second);
        t.entries.erase(it);
        // Calls of this very thread (a handler destroying its own target)
        // are not waited for: they are below us on the stack.
        const auto self = std::this_thread::get_id();
        t.callerLeft.wait(lock, [&] {
            return std::all_of(entry->callers.begin(), entry->callers.end(),
                               [&](const std::thread::id& id) { return id == self; });
        });
    }
    // Ticks the timer thread picked up before this fail to post and prune the handle's timers
    // themselves.
    WindowTimers::Instance().KillAll(m_hWnd);
}

UINT_PTR CMsgTarget::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    // The elapse is raised to kMinTimerMs here because WindowTimers does not clamp it.
    WindowTimers::Instance().Set(m_hWnd, id, std::max(elapseMs, kMinTimerMs), proc);
    return id ? id : 1;
}

BOOL CMsgTarget::KillTimer(UINT_PTR id) {
    if (!WindowTimers::Instance().Kill(m_hWnd, id)) return FALSE;
    // A tick the owner threw away undelivered must not block the timer
    // should it be set again.
    MessageDelivered(m_hWnd, WM_TIMER, id);
    return TRUE;
}

// ---------------------------------------------------------------------
// CQueueTarget

CQueueTarget::CQueueTarget() = default;

// Detaching in the derived destructor makes other threads' calls finish while m_queue and Handler
// are still alive; the base destructor's call then does nothing.
CQueueTarget::~CQueueTarget() { DetachHandle(); }

LRESULT CQueueTarget::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A set Handler takes every message; otherwise the message is kept, with its arrival tick,
    // until ClearReceived.
    if (Handler) return Handler(message, wParam, lParam);
    std::lock_guard<std::mutex> lock(m_recMutex);
    m_received.push_back(MSG{GetSafeHwnd(), message, wParam, lParam, GetTickCount()});
    return 0;
}

// Callers in this file run this under the handle table lock, so only the queue's own lock is taken
// here.
void CQueueTarget::PostToQueue(const MSG& msg) { m_queue.Post(msg); }

// Timers of a queue target live in its own queue and become WM_TIMER inside Get or Peek, not on
// the window-timer thread.
UINT_PTR CQueueTarget::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    m_queue.SetTimer(GetSafeHwnd(), id, elapseMs, proc);
    return id ? id : 1;
}

BOOL CQueueTarget::KillTimer(UINT_PTR id) { return m_queue.KillTimer(GetSafeHwnd(), id); }

// FALSE on timeout and on WM_QUIT; the quit message is consumed without dispatch.
BOOL CQueueTarget::PumpOne(DWORD timeoutMs) {
    MSG m;
    if (!m_queue.GetTimed(&m, timeoutMs)) return FALSE;
    DispatchMessage(&m);
    return TRUE;
}

// pred is checked before every wait, so TRUE can come without pumping, and each wait lasts at most
// 10 ms so pred is rechecked even when nothing arrives. A timeout of 0 checks pred once.
BOOL CQueueTarget::PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred()) return TRUE;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return FALSE;
        MSG m;
        if (m_queue.GetTimed(&m, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)))) DispatchMessage(&m);
    }
}

int CQueueTarget::PumpPending() {
    // Bounded by what is queued now (and one due timer), so a handler that
    // posts to itself cannot keep this going for ever.
    size_t budget = m_queue.Size() + 1;
    int n = 0;
    MSG m;
    // Peek never waits: with 3 messages queued, at most 4 are dispatched, and the loop stops as
    // soon as nothing is ready.
    while (budget-- > 0 && m_queue.Peek(&m, PM_REMOVE)) {
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

std::deque<MSG> CQueueTarget::Received() const {
    std::lock_guard<std::mutex> lock(m_recMutex);
    return m_received;
}

void CQueueTarget::ClearReceived() {
    std::lock_guard<std::mutex> lock(m_recMutex);
    m_received.clear();
}

// ---------------------------------------------------------------------
// Thread queues

namespace {

struct ThreadQueues {
    std::mutex mutex;
    // Keyed by the ids of GetCurrentThreadId; shared so a PostThreadMessage already holding a
    // queue can finish posting after the thread retires it.
    std::unordered_map<DWORD, std::shared_ptr<CMsgQueue>> queues;
};

ThreadQueues& Queues() {
    static ThreadQueues* q = new ThreadQueues;
    return *q;
}

std::atomic<DWORD> g_lastThreadId{0};
// 0 means not yet assigned; ids are handed out from 1 on a thread's first call.
thread_local DWORD t_threadId = 0;

// A thread_local holder whose destructor unregisters the thread's queue at thread exit.
struct LocalQueue {
    std::shared_ptr<CMsgQueue> queue;

    void Retire() {
        if (!queue) return;
        ThreadQueues& q = Queues();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            auto it = q.queues.find(t_threadId);
            if (it != q.queues.end() && it->second == queue) q.queues.erase(it);
        }
        queue.reset();
    }
    ~LocalQueue() { Retire(); }
};
thread_local LocalQueue t_queue;

}  // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = ++g_lastThreadId;
    return t_threadId;
}

CMsgQueue& CurrentThreadQueue() {
    // Created and registered lazily; after EndCurrentThreadQueue the next call makes a fresh
    // queue, and messages left in the old one are lost.
    if (!t_queue.queue) {
        auto queue = std::make_shared<CMsgQueue>();
        const DWORD id = GetCurrentThreadId();
        ThreadQueues& q = Queues();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.queues[id] = queue;
        t_queue.queue = std::move(queue);
    }
    return *t_queue.queue;
}

void EndCurrentThreadQueue() { t_queue.Retire(); }

// FALSE when the thread never made a queue or has retired it; the post happens after the registry
// lock is released, with the queue held by shared_ptr.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<CMsgQueue> queue;
    {
        ThreadQueues& q = Queues();
        std::lock_guard<std::mutex> lock(q.mutex);
        auto it = q.queues.find(threadId);
        if (it == q.queues.end()) return FALSE;
        queue = it->second;
    }
    queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount()});
    return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // Returns -1 for a null msg, FALSE for WM_QUIT and TRUE otherwise.
    if (!msg) return -1;
    return CurrentThreadQueue().Get(msg, hwnd, filterMin, filterMax);
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return CurrentThreadQueue().Peek(msg, hwnd, filterMin, filterMax, removeFlags);
}

BOOL TranslateMessage(const MSG* /*msg*/) { return FALSE; }

void PostQuitMessage(int exitCode) {
    CurrentThreadQueue().Post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount()});
}

// ---------------------------------------------------------------------
// Posting, sending, dispatching

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG msg{hwnd, message, wParam, lParam, GetTickCount()};
    // A null handle posts a thread message to the caller's own queue.
    if (!hwnd) {
        CurrentThreadQueue().Post(msg);
        return TRUE;
    }
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(hwnd);
    if (it == t.entries.end()) return FALSE;
    // Posting under the table lock keeps the target from being detached mid-post.
    it->second->target->PostToQueue(msg);
    return TRUE;
}

BOOL PostMessageOnce(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return PostMessage(hwnd, message, wParam, lParam);
    const MSG msg{hwnd, message, wParam, lParam, GetTickCount()};
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(hwnd);
    if (it == t.entries.end()) return FALSE;
    // One pending copy per (message, wParam), with lParam not compared: two ticks of timer 5
    // before dispatch queue one WM_TIMER, and the second call still returns TRUE.
    if (!it->second->waiting.insert({message, wParam}).second) return TRUE;
    it->second->target->PostToQueue(msg);
    return TRUE;
}

// For owners that drop a PostMessageOnce message without dispatching it, so later posts of that
// pair are queued again.
void MessageDelivered(HWND hwnd, UINT message, WPARAM wParam) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(hwnd);
    if (it != t.entries.end()) it->second->waiting.erase({message, wParam});
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TargetCall call(hwnd);
    if (!call) return 0;
    // WindowProc runs on the calling thread, whatever thread pumps the target's messages; an
    // unknown handle yields 0.
    return call.get()->WindowProc(message, wParam, lParam);
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.entries.count(hwnd) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // Thread messages do nothing except a WM_TIMER whose lParam is a remembered proc.
    if (!msg->hwnd) {
        if (msg->message == WM_TIMER) {
            if (TIMERPROC proc = KnownProc(msg->lParam)) proc(nullptr, WM_TIMER, msg->wParam, GetTickCount());
        }
        return 0;
    }
    TargetCall call(msg->hwnd, msg);
    if (!call) return 0;
    if (msg->message == WM_TIMER) {
        // A known proc replaces WindowProc; a WM_TIMER with any other lParam goes to WindowProc.
        if (TIMERPROC proc = KnownProc(msg->lParam)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
    }
    return call.get()->WindowProc(msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (!hwnd) {
        static std::atomic<UINT_PTR> lastThreadTimer{0x7F00};
        CMsgQueue& queue = CurrentThreadQueue();
        // Automatic ids are shared by all threads, start at 0x7F01 and skip 0 and any id this
        // thread's queue already uses.
        if (id == 0) {
            do {
                id = ++lastThreadTimer;
            } while (id == 0 || queue.HasTimer(nullptr, id));
        }
        queue.SetTimer(nullptr, id, elapseMs, proc);
        return id;
    }
    TargetCall call(hwnd);
    if (!call) return 0;
    return call.get()->SetTimer(id, elapseMs, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    // Thread timers live only in the calling thread's queue, so another thread cannot kill them
    // with a null handle.
    if (!hwnd) return CurrentThreadQueue().KillTimer(nullptr, id);
    TargetCall call(hwnd);
    if (!call) return FALSE;
    return call.get()->KillTimer(id);
}
