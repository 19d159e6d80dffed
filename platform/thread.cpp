// The thread class with its message loop, and plain worker threads.
#include "platform/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>

namespace {

// Windows priorities become nice values of the one thread (Linux keeps a
// nice value per thread).  Raising above normal needs a privilege the
// process may lack; then the thread simply stays at its priority.
void ApplyPriority(pid_t tid, int priority) {
    if (tid <= 0) return;
    const int nice = std::clamp(-priority * 5, -19, 19);
    const int saved = errno;
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    errno = saved;
}

}  // namespace

struct CWinThread::RunState {
    vr_detail::KernelRef handle;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    // Written by the thread before ready; read by others after it.
    std::thread::id stdId;
    pid_t tid = 0;
    std::atomic<bool> destroyed{false};  // the object was deleted on its own thread
    std::atomic<bool> ended{false};
};

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    std::shared_ptr<RunState> st = State();
    if (st && st->stdId == std::this_thread::get_id()) {
        // Deleted by a handler on its own thread: the loop sees `destroyed`
        // once that handler returns and ends without touching *this.
        st->destroyed = true;
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        if (m_thread.joinable()) m_thread.detach();
    } else {
        StopAndJoin();
    }
    CloseHandle(m_hThread);
}

std::shared_ptr<CWinThread::RunState> CWinThread::State() {
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    return m_state;
}

BOOL CWinThread::CreateThread() {
    if (m_started.exchange(true)) return FALSE;
    auto st = std::make_shared<RunState>();
    HANDLE h = vr_detail::NewThreadHandle(&st->handle);
    {
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        m_hThread = h;
        m_state = st;
        m_thread = std::thread(&CWinThread::ThreadMain, this, st);
    }
    std::unique_lock<std::mutex> lock(st->mutex);
    st->cv.wait(lock, [&] { return st->ready; });
    return TRUE;
}

void CWinThread::ThreadMain(CWinThread* self, std::shared_ptr<RunState> st) {
    st->stdId = std::this_thread::get_id();
    st->tid = gettid();
    self->m_nThreadID = GetCurrentThreadId();
    CurrentThreadQueue();  // the queue exists before CreateThread returns
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        st->ready = true;
    }
    st->cv.notify_all();

    const BOOL initialised = self->InitInstance();
    bool alive = !st->destroyed;
    if (alive && initialised) alive = RunLoop(self, *st);
    if (alive) self->ExitInstance();

    EndCurrentThreadQueue();
    st->ended = true;
    vr_detail::SignalThreadEnded(st->handle);
}

bool CWinThread::RunLoop(CWinThread* self, const RunState& st) {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (self->PreTranslateMessage(&msg)) {
            if (st.destroyed) return false;
            continue;
        }
        if (st.destroyed) return false;
        if (msg.hwnd == nullptr) {
            if (Handler h = self->FindHandler(msg.message))
                h(msg.wParam, msg.lParam);
            else if (msg.message == WM_TIMER)
                DispatchMessage(&msg);  // a thread timer with a proc
        } else {
            DispatchMessage(&msg);
        }
        if (st.destroyed) return false;
    }
    return true;
}

CWinThread::Handler CWinThread::FindHandler(UINT message) {
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_map.find(message);
    return it == m_map.end() ? Handler() : it->second;
}

BOOL CWinThread::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_started || m_nThreadID == 0) return FALSE;
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::SetThreadPriority(int priority) {
    std::shared_ptr<RunState> st = State();
    if (!st || st->ended) return FALSE;
    ApplyPriority(st->tid, priority);
    return TRUE;
}

void CWinThread::StopAndJoin() {
    std::shared_ptr<RunState> st;
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        if (!m_state) return;  // never started
        st = m_state;
        if (st->stdId == std::this_thread::get_id()) {
            // A thread never joins itself: just end the loop.
            ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
            return;
        }
        t = std::move(m_thread);
    }
    if (t.joinable()) {
        ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
        t.join();
        m_joined = true;
    } else if (!m_joined) {
        // Another thread is joining right now: wait for the end as well.
        WaitForSingleObject(m_hThread, INFINITE);
    }
}

// ---------------------------------------------------------------------
// Worker threads

HANDLE StartWorkerThread(std::function<void()> fn, int priority) {
    if (!fn) return nullptr;
    vr_detail::KernelRef ref;
    HANDLE h = vr_detail::NewThreadHandle(&ref);
    std::thread t;
    try {
        t = std::thread([fn = std::move(fn), ref, priority] {
            if (priority != THREAD_PRIORITY_NORMAL) ApplyPriority(gettid(), priority);
            fn();
            vr_detail::SignalThreadEnded(ref);
        });
    } catch (const std::system_error&) {
        CloseHandle(h);
        return nullptr;
    }
    vr_detail::AttachThread(ref, std::move(t));
    return h;
}

BOOL JoinThreadHandle(HANDLE h) { return CloseHandle(h); }
