/*
 * Tests CWinThread through CWorker, a subclass that maps posted thread messages to handlers and
 * reports into a Log. The lifecycle under test goes from construction to CreateThread, which runs
 * InitInstance on the new thread and then a loop that dispatches queued messages to the map.
 * StopAndJoin or destruction ends the loop, and ExitInstance runs after it. Log lives outside the
 * worker, so results stay readable after the object is destroyed, even when it deletes itself from
 * a handler. WM_PING sets an auto-reset event, so the test can wait until all earlier posted
 * messages have been handled. StartWorkerThread and JoinThreadHandle are tested last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/message.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "test_util.h"

namespace {

// Private message ids above WM_USER for the worker's map.
constexpr UINT WM_ADD = WM_USER + 1;
constexpr UINT WM_PING = WM_USER + 2;
constexpr UINT WM_STOP_SELF = WM_USER + 3;
constexpr UINT WM_DELETE_SELF = WM_USER + 4;
// OnTimer counts only timer messages that carry this id.
constexpr UINT TIMER_ID = 7;

// Shared with the test after the thread object is gone.
struct Log {
    std::atomic<DWORD> initThreadId{0};
    std::atomic<bool> exited{false};
    std::atomic<long> sum{0};
    std::atomic<int> ticks{0};
    std::atomic<bool> destroyed{false};
    // Not atomic: written only by the worker thread and read after that thread has been joined.
    std::vector<WPARAM> order;  // touched on the thread only, read after join
};

class CWorker : public CWinThread {
public:
    // initResult becomes InitInstance's return value; a timerMs of 0 starts no timer.
    CWorker(Log& log, BOOL initResult = TRUE, UINT timerMs = 0) : m_log(log), m_init(initResult), m_timerMs(timerMs) {
        ON_THREAD_MESSAGE(WM_ADD, &CWorker::OnAdd);
        ON_THREAD_MESSAGE(WM_STOP_SELF, &CWorker::OnStopSelf);
        ON_THREAD_MESSAGE(WM_DELETE_SELF, &CWorker::OnDeleteSelf);
        ON_THREAD_MESSAGE(WM_TIMER, &CWorker::OnTimer);
        m_hPing = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        // WM_PING is registered through a lambda with OnMessage, and the other messages through
        // method entries.
        OnMessage(WM_PING, [this](WPARAM, LPARAM) -> LRESULT {
            SetEvent(m_hPing);
            return 0;
        });
    }
    ~CWorker() override {
        // Stops and joins first, so the thread is finished before m_hPing is closed and destroyed
        // is set.
        StopAndJoin();
        CloseHandle(m_hPing);
        m_log.destroyed = true;
    }

    BOOL InitInstance() override {
        m_log.initThreadId = GetCurrentThreadId();
        // The timer's WM_TIMER messages come back through the map to OnTimer.
        if (m_timerMs) ::SetTimer(nullptr, TIMER_ID, m_timerMs, nullptr);
        return m_init;
    }
    int ExitInstance() override {
        m_log.exited = true;
        return 0;
    }

    LRESULT OnAdd(WPARAM w, LPARAM) {
        m_log.sum += static_cast<long>(w);
        m_log.order.push_back(w);
        return 0;
    }
    LRESULT OnStopSelf(WPARAM, LPARAM) {
        StopAndJoin();  // on its own thread: ends the loop, never joins
        return 0;
    }
    LRESULT OnDeleteSelf(WPARAM, LPARAM) {
        // The destructor runs on the worker's own thread, so its StopAndJoin must end the loop
        // without joining itself.
        delete this;
        return 0;
    }
    LRESULT OnTimer(WPARAM w, LPARAM) {
        if (w == TIMER_ID) ++m_log.ticks;
        return 0;
    }

    HANDLE m_hPing = nullptr;

private:
    Log& m_log;
    BOOL m_init;
    UINT m_timerMs;
};

}  // namespace

TEST(WinThread, RunsItsMessageMapInOrderAndExitsOnDestruction) {
    Log log;
    {
        CWorker w(log);
        EXPECT_EQ(w.m_nThreadID, 0u);
        // Posting fails while no thread exists, and a second CreateThread fails while one is
        // running.
        EXPECT_FALSE(w.PostThreadMessage(WM_ADD, 1, 0)) << "not started yet";
        ASSERT_TRUE(w.CreateThread());
        EXPECT_FALSE(w.CreateThread());
        EXPECT_NE(w.m_nThreadID, 0u);
        EXPECT_NE(w.m_nThreadID, GetCurrentThreadId());
        ASSERT_NE(w.m_hThread, nullptr);

        // Adds 1 to 100, which sum 5050 confirms once all are handled.
        for (WPARAM i = 1; i <= 100; ++i) ASSERT_TRUE(w.PostThreadMessage(WM_ADD, i, 0));
        // A raw post to an unmapped id is accepted but handled by no one.
        EXPECT_TRUE(::PostThreadMessage(w.m_nThreadID, WM_USER + 99, 0, 0)) << "unmapped messages are dropped";
        ASSERT_TRUE(w.PostThreadMessage(WM_PING, 0, 0));
        // WM_PING was posted after all the adds, so once it fires every add has already been
        // handled.
        ASSERT_EQ(WaitForSingleObject(w.m_hPing, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(log.sum, 5050);
        EXPECT_EQ(WaitForSingleObject(w.m_hThread, 0), WAIT_TIMEOUT);
        EXPECT_EQ(log.initThreadId, w.m_nThreadID);
    }
    // Leaving the scope ran the destructor, which stopped the loop and called ExitInstance.
    EXPECT_TRUE(log.exited);
    ASSERT_EQ(log.order.size(), 100u);
    for (size_t i = 0; i < log.order.size(); ++i) EXPECT_EQ(log.order[i], i + 1);
}

TEST(WinThread, HandleIsSignalledWhenTheThreadEnds) {
    Log log;
    CWorker w(log);
    ASSERT_TRUE(w.CreateThread());
    const DWORD id = w.m_nThreadID;
    // Messages posted before the stop are all handled first.
    for (WPARAM i = 0; i < 10; ++i) w.PostThreadMessage(WM_ADD, 1, 0);
    w.StopAndJoin();
    // A sum of 10 shows that messages already queued were drained before the loop stopped.
    EXPECT_EQ(log.sum, 10);
    EXPECT_EQ(WaitForSingleObject(w.m_hThread, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(::PostThreadMessage(id, WM_ADD, 1, 0)) << "an ended thread takes no messages";
    w.StopAndJoin();  // idempotent
}

TEST(WinThread, FailedInitInstanceSkipsTheLoopButRunsExitInstance) {
    Log log;
    CWorker w(log, FALSE);
    ASSERT_TRUE(w.CreateThread());
    // When InitInstance returns FALSE the thread ends on its own without running the loop.
    ASSERT_EQ(WaitForSingleObject(w.m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(log.exited);
    EXPECT_FALSE(w.PostThreadMessage(WM_ADD, 1, 0));
}

TEST(WinThread, NeverStartedThreadIsDestroyedQuietly) {
    Log log;
    {
        CWorker w(log);
        // With no thread, StopAndJoin does nothing and SetThreadPriority fails.
        w.StopAndJoin();
        EXPECT_FALSE(w.SetThreadPriority(THREAD_PRIORITY_HIGHEST));
    }
    // ExitInstance never runs for a thread that never started, but the destructor still runs.
    EXPECT_FALSE(log.exited);
    EXPECT_TRUE(log.destroyed);
}

TEST(WinThread, ThreadTimerArrivesThroughTheMap) {
    Log log;
    CWorker w(log, TRUE, 15);
    ASSERT_TRUE(w.CreateThread());
    // A 15 ms timer should give three ticks well within WaitUntil's 3 s default.
    EXPECT_TRUE(WaitUntil([&] { return log.ticks >= 3; }));
}

TEST(WinThread, StopFromItsOwnHandlerEndsWithoutJoiningItself) {
    Log log;
    CWorker w(log);
    ASSERT_TRUE(w.CreateThread());
    w.PostThreadMessage(WM_STOP_SELF, 0, 0);
    // The thread ends even though the handler asked to stop from inside the loop.
    EXPECT_EQ(WaitForSingleObject(w.m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(log.exited);
}

TEST(WinThread, DeletingItselfFromAHandlerDetaches) {
    Log log;
    // Allocated on the heap, because the handler deletes it.
    auto* w = new CWorker(log);
    ASSERT_TRUE(w->CreateThread());
    const DWORD id = w->m_nThreadID;
    w->PostThreadMessage(WM_DELETE_SELF, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.destroyed.load(); }));
    // The thread goes away without touching the deleted object again.
    EXPECT_TRUE(WaitUntil([&] { return !::PostThreadMessage(id, WM_NULL, 0, 0); }));
    EXPECT_FALSE(log.exited) << "ExitInstance of a deleted object is not called";
}

TEST(WinThread, PriorityIsBestEffort) {
    Log log;
    CWorker w(log);
    ASSERT_TRUE(w.CreateThread());
    for (int p : {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_ABOVE_NORMAL,
                  THREAD_PRIORITY_NORMAL})
        EXPECT_TRUE(w.SetThreadPriority(p));
    w.PostThreadMessage(WM_PING, 0, 0);
    EXPECT_EQ(WaitForSingleObject(w.m_hPing, 5000), WAIT_OBJECT_0) << "the thread still runs";
    w.StopAndJoin();
    // After the thread is stopped, no priority can be set.
    EXPECT_FALSE(w.SetThreadPriority(THREAD_PRIORITY_HIGHEST));
}

TEST(WorkerThread, RunsJoinsAndMayCloseItsOwnHandle) {
    std::atomic<int> ran{0};
    HANDLE a = StartWorkerThread([&] { ++ran; }, THREAD_PRIORITY_ABOVE_NORMAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(WaitForSingleObject(a, 5000), WAIT_OBJECT_0);
    // JoinThreadHandle is called on a thread that has already ended and still succeeds.
    EXPECT_TRUE(JoinThreadHandle(a));
    EXPECT_EQ(ran, 1);

    // A worker that closes its own handle detaches instead of joining itself.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HANDLE> self{nullptr};
    std::atomic<int> closed{-1};
    HANDLE b = StartWorkerThread([&] {
        // The worker waits for ready so that self holds its handle before it closes it.
        WaitForSingleObject(ready, 5000);
        closed = CloseHandle(self.load());
    });
    self = b;
    SetEvent(ready);
    ASSERT_TRUE(WaitUntil([&] { return closed != -1; }));
    EXPECT_EQ(closed, TRUE);
    // The worker already closed b, so the test's own close fails.
    EXPECT_FALSE(CloseHandle(b));
    CloseHandle(ready);

    // A null function starts no thread and returns null.
    EXPECT_EQ(StartWorkerThread(nullptr), nullptr);
}
