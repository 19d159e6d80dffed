/*
 * Tests the message layer. CMsgQueue gives FIFO order, peek filters, WM_QUIT handling, timed waits
 * and coalesced timers. Each thread gets a queue on first use, which PostThreadMessage, thread
 * timers and a copy of the engine's callback wait rely on. Targets are reached through HWND
 * handles by PostMessage, SendMessage and DispatchMessage, and PostMessageOnce coalesces posts.
 * Several rules recur across these tests: a timer keeps at most one WM_TIMER pending, posted
 * messages come before timers, and every call tested here fails on a destroyed target's handle. A
 * target's destruction also waits for a call running on another thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/message.h"
#include "platform/sync.h"
#include "test_util.h"

namespace {

// These handles are only compared by queue filters and never resolved to a target.
HWND FakeHwnd(UINT_PTR v) { return reinterpret_cast<HWND>(v); }

// Fields in MSG order: handle, message, wParam, lParam, then 0 for the time.
MSG Msg(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return MSG{h, m, w, l, 0}; }

// A target with a queue of its own that is not a CQueueTarget: the shape a
// window layer has (it keeps the default window timers).
class ForwardTarget : public CMsgTarget {
public:
    // Drops the handle in the derived destructor, before queue below is destroyed, so nothing
    // posted through the handle reaches a queue being torn down.
    ~ForwardTarget() override { DetachHandle(); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == WM_TIMER) ++timers;
        return 0;
    }
    // Posted messages and default window timers land in this queue, which the tests read directly
    // without a pump.
    void PostToQueue(const MSG& msg) override { queue.Post(msg); }
    CMsgQueue queue;
    std::atomic<int> timers{0};
};

}  // namespace

TEST(MsgQueue, FifoPeekAndFilters) {
    CMsgQueue q;
    HWND a = FakeHwnd(0x100), b = FakeHwnd(0x200);
    q.Post(Msg(a, WM_USER + 1, 1));
    q.Post(Msg(b, WM_USER + 2, 2));
    q.Post(Msg(a, WM_COMMAND, 3));
    EXPECT_EQ(q.Size(), 3u);

    MSG m;
    ASSERT_TRUE(q.Peek(&m, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(q.Size(), 3u);
    // The range 0..0 means any message, so this takes the first message for b and skips the head,
    // which is for a.
    ASSERT_TRUE(q.Peek(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // A null handle matches any target; the WM_COMMAND..WM_COMMAND range takes the third message
    // out of order.
    ASSERT_TRUE(q.Peek(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(q.Peek(&m, b, 0, 0, PM_REMOVE));
    ASSERT_TRUE(q.Get(&m));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_FALSE(q.Peek(&m, PM_REMOVE));

    q.Post(Msg(nullptr, WM_QUIT, 7));
    // Get returns false for WM_QUIT but still fills m, so a loop on it ends with the quit code
    // available.
    EXPECT_FALSE(q.Get(&m));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
}

TEST(MsgQueue, GetTimedGivesUpAndWakesForAPost) {
    CMsgQueue q;
    MSG m;
    // Preset so the check below shows that a timeout overwrites the message with WM_NULL.
    m.message = WM_USER;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(q.GetTimed(&m, 40));
    // 39 rather than 40 allows for one millisecond of tick-count rounding.
    EXPECT_GE(GetTickCount64() - start, 39u);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_NULL));

    std::thread poster([&] {
        Sleep(20);
        q.Post(Msg(nullptr, WM_USER + 5));
    });
    // The post comes after about 20 ms; GetTimed must wake for it rather than wait out its 5000
    // ms.
    EXPECT_TRUE(q.GetTimed(&m, 5000));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
    poster.join();
}

TEST(MsgQueue, TimerComesOnlyWhenTheQueueIsEmptyAndNeverPilesUp) {
    CMsgQueue q;
    HWND h = FakeHwnd(0x300);
    // Timer 9 every 10 ms; the 80 ms sleep spans eight periods with no reader.
    q.SetTimer(h, 9, 10);
    Sleep(80);  // several periods pass unread
    q.Post(Msg(h, WM_USER));

    MSG m;
    ASSERT_TRUE(q.Peek(&m, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER)) << "posted messages come before timers";
    ASSERT_TRUE(q.Peek(&m, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wParam, 9u);
    EXPECT_FALSE(q.Peek(&m, PM_REMOVE)) << "one pending WM_TIMER, however many periods passed";

    // Once the pending tick has been taken, the next period posts another.
    ASSERT_TRUE(q.GetTimed(&m, 2000));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_TRUE(q.KillTimer(h, 9));
    // The second kill fails because the timer is gone, and 40 ms (four periods) then bring
    // nothing.
    EXPECT_FALSE(q.KillTimer(h, 9));
    EXPECT_FALSE(q.GetTimed(&m, 40));
}

TEST(ThreadQueues, ThreadIdsAndPostingToUnknownOrEndedThreads) {
    const DWORD me = GetCurrentThreadId();
    EXPECT_NE(me, 0u);
    EXPECT_EQ(me, GetCurrentThreadId());

    DWORD other = 0;
    BOOL postedBeforeQueue = TRUE, postedAfterQueue = FALSE;
    std::thread([&] {
        other = GetCurrentThreadId();
        // The thread has no queue yet, so even posting to itself fails; CurrentThreadQueue creates
        // it.
        postedBeforeQueue = PostThreadMessage(other, WM_USER, 0, 0);
        CurrentThreadQueue();
        postedAfterQueue = PostThreadMessage(other, WM_USER, 0, 0);
    }).join();
    EXPECT_FALSE(postedBeforeQueue) << "a thread has no queue before its first use";
    EXPECT_TRUE(postedAfterQueue);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, me);
    // Once the thread has ended its queue no longer accepts posts.
    EXPECT_FALSE(PostThreadMessage(other, WM_USER, 0, 0)) << "the thread has ended";
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0)) << "no such thread";

    // A live thread with a queue takes messages.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> id{0};
    std::atomic<WPARAM> got{0};
    std::thread t([&] {
        MSG m;
        // The event is set only after this, so the main thread cannot post before the queue
        // exists.
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        id = GetCurrentThreadId();
        SetEvent(ready);
        // GetMessage returns 0 for WM_QUIT, which ends the loop and lets join return.
        while (GetMessage(&m, nullptr, 0, 0) > 0)
            if (m.message == WM_USER + 3) got = m.wParam;
    });
    WaitForSingleObject(ready, 5000);
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 3, 42, 0));
    EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
    t.join();
    EXPECT_EQ(got, 42u);
    CloseHandle(ready);
}

TEST(ThreadQueues, ThreadTimersWithAndWithoutProc) {
    // With a null handle and id 0 the layer picks the ids: nonzero and distinct.
    const UINT_PTR a = SetTimer(nullptr, 0, 10, nullptr);
    const UINT_PTR b = SetTimer(nullptr, 0, 10, nullptr);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(KillTimer(nullptr, b));
    EXPECT_FALSE(KillTimer(nullptr, b));

    MSG m;
    // With b killed, the first message must be a's tick, carrying a null handle and a's id in
    // wParam.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, a);
    EXPECT_TRUE(KillTimer(nullptr, a));

    static std::atomic<int> procCalls{0};
    procCalls = 0;
    // A captureless lambda converts to the timer proc type; procCalls is static so the lambda can
    // reach it without capturing.
    const UINT_PTR c = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++procCalls; });
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.wParam, c);
    DispatchMessage(&m);
    EXPECT_EQ(procCalls, 1);
    KillTimer(nullptr, c);

    // A WM_TIMER posted by hand with an arbitrary lParam is never called.
    MSG fake{nullptr, WM_TIMER, 1, 0x1234, 0};
    // procCalls stays at 1: the hand-made message does not call the proc registered above.
    DispatchMessage(&fake);
    EXPECT_EQ(procCalls, 1);
}

// The engine's way of waiting for a running sound callback on the UI
// thread: a 100 ms thread timer, pumping until a WM_TIMER arrives while the
// flag is clear, at most 51 dispatched messages.
namespace {
// Returns 0 at once when no callback is running. Otherwise the 100 ms timer makes sure a WM_TIMER
// arrives even when nothing else is posted, so the flag is checked at least every tick. The result
// is the number of messages dispatched.
int WaitCallbackDoneLike(const std::atomic<bool>& inCallback) {
    if (!inCallback) return 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    MSG msg;
    // Makes sure this thread's queue exists before waiting on it.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    int dispatched = 0;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        // The flag is read only when a tick arrives, so other messages never end the wait; they
        // are dispatched and counted, as are ticks seen while the flag is set.
        if (msg.message == WM_TIMER && !inCallback) break;
        DispatchMessage(&msg);
        if (++dispatched >= 51) break;
    }
    KillTimer(nullptr, timer);
    return dispatched;
}
}  // namespace

TEST(ThreadQueues, WaitCallbackDonePumpsUntilTheCallbackHasLeft) {
    std::atomic<bool> inCallback{true};
    std::thread callback([&] {
        // The flag clears after about 250 ms, so the wait ends at the first tick after that (about
        // 300 ms with a 100 ms timer), inside the 240..3000 ms window checked below.
        Sleep(250);
        inCallback = false;
    });
    MSG peek;
    PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue exists from here on
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    const ULONGLONG start = GetTickCount64();
    const int dispatched = WaitCallbackDoneLike(inCallback);
    const ULONGLONG elapsed = GetTickCount64() - start;
    callback.join();
    EXPECT_FALSE(inCallback);
    EXPECT_GE(elapsed, 240u);
    EXPECT_LT(elapsed, 3000u);
    // The posted message, then the timer ticks seen while the flag was set.
    EXPECT_GE(dispatched, 1);
    // About three are expected (the posted message and the ticks at roughly 100 and 200 ms), well
    // below the cap.
    EXPECT_LT(dispatched, 51);

    // The flag is clear now, so no timer is made and nothing is pumped.
    EXPECT_EQ(WaitCallbackDoneLike(inCallback), 0) << "returns at once without a callback";
}

TEST(ThreadQueues, WaitCallbackDoneStopsAfter51MessagesOfAFlood) {
    std::atomic<bool> inCallback{true};
    CurrentThreadQueue();
    // The flag is never cleared and timers come only when the queue is empty, so the 51 dispatched
    // are all these posts and 80 − 51 = 29 remain.
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, i, 0));
    EXPECT_EQ(WaitCallbackDoneLike(inCallback), 51);
    MSG m;
    int left = 0;
    while (PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE)) ++left;
    EXPECT_EQ(left, 29);
}

TEST(Targets, PostSendAndDispatchReachTheTarget) {
    CQueueTarget t;
    HWND h = t.GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));

    // Posted messages wait in the queue; PumpPending dispatches them and returns how many it
    // handled.
    EXPECT_TRUE(PostMessage(h, WM_COMMAND, 106, 0));
    EXPECT_TRUE(PostMessage(h, WM_USER, 1, 2));
    EXPECT_TRUE(t.Received().empty()) << "posted messages wait for the pump";
    EXPECT_EQ(t.PumpPending(), 2);
    auto got = t.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(got[0].wParam, 106u);
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(got[1].lParam, 2);

    t.Handler = [](UINT m, WPARAM w, LPARAM) -> LRESULT { return m == WM_USER ? static_cast<LRESULT>(w * 2) : 0; };
    // SendMessage calls the handler at once and returns its result: 21 * 2 = 42.
    EXPECT_EQ(SendMessage(h, WM_USER, 21, 0), 42);
}

TEST(Targets, ADestroyedTargetIsNeverReached) {
    auto t = std::make_unique<CQueueTarget>();
    HWND h = t->GetSafeHwnd();
    t.reset();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    // Every call through the old handle fails or returns 0, including a timer request and a
    // dispatch of a message already built for it.
    EXPECT_FALSE(PostMessageOnce(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(h, 1));
    MSG stale{h, WM_USER, 0, 0, 0};
    EXPECT_EQ(DispatchMessage(&stale), 0);

    // A new target never gets the old handle.
    CQueueTarget fresh;
    // This checks one fresh target only: it is not given the old handle.
    EXPECT_NE(fresh.GetSafeHwnd(), h);
}

TEST(Targets, PostingWhileTheTargetIsDestroyedIsSafe) {
    for (int round = 0; round < 20; ++round) {
        auto t = std::make_unique<CQueueTarget>();
        HWND h = t->GetSafeHwnd();
        std::atomic<bool> stop{false};
        std::atomic<int> accepted{0};
        std::vector<std::thread> posters;
        // Three threads post, post once and send without pause while the target is destroyed, 20
        // times over.
        for (int p = 0; p < 3; ++p)
            posters.emplace_back([&] {
                while (!stop) {
                    if (PostMessage(h, WM_USER, 0, 0)) ++accepted;
                    PostMessageOnce(h, WM_COMMAND, 106, 0);
                    SendMessage(h, WM_NULL, 0, 0);
                }
            });
        // Destruction comes only after posts are already being accepted.
        WaitUntil([&] { return accepted > 10; });
        t.reset();
        const int after = accepted;
        Sleep(1);
        stop = true;
        for (auto& th : posters) th.join();
        // Each poster may have had one post already past the handle check when the target went,
        // hence at most 3 more.
        EXPECT_LE(accepted - after, 3) << "no post succeeds once the target is gone (one per poster in flight)";
    }
}

TEST(Targets, DestructionWaitsForASendMessageOnAnotherThread) {
    std::atomic<bool> entered{false}, finished{false};
    struct Slow : CQueueTarget {
        std::atomic<bool>* entered;
        std::atomic<bool>* finished;
        // Detaches in the derived destructor, while entered and finished are still set.
        ~Slow() override { DetachHandle(); }
        LRESULT WindowProc(UINT, WPARAM, LPARAM) override {
            *entered = true;
            Sleep(100);
            *finished = true;
            return 1;
        }
    };
    auto t = std::make_unique<Slow>();
    t->entered = &entered;
    t->finished = &finished;
    HWND h = t->GetSafeHwnd();
    std::thread sender([&] { SendMessage(h, WM_USER, 0, 0); });
    // The reset happens only while the other thread is inside WindowProc, so it must wait the
    // remaining 100 ms.
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    t.reset();
    EXPECT_TRUE(finished) << "the target lived until the call on the other thread was over";
    sender.join();
}

TEST(Targets, AHandlerMayDestroyItsOwnTarget) {
    struct SelfDeleting : CQueueTarget {
        std::atomic<bool>* gone;
        ~SelfDeleting() override { *gone = true; }
        LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
            // The target deletes itself inside SendMessage; the call must still return the
            // handler's 0, and the handle must be dead afterwards.
            if (message == WM_CLOSE) delete this;
            return 0;
        }
    };
    std::atomic<bool> gone{false};
    auto* t = new SelfDeleting;
    t->gone = &gone;
    HWND h = t->GetSafeHwnd();
    EXPECT_EQ(SendMessage(h, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Targets, QueueTargetTimersAndPumpUntil) {
    CQueueTarget t;
    int ticks = 0;
    t.Handler = [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER && w == 3) ++ticks;
        return 0;
    };
    // A timer on a target's handle returns the id it was given.
    EXPECT_EQ(SetTimer(t.GetSafeHwnd(), 3, 15, nullptr), 3u);
    EXPECT_TRUE(t.PumpUntil([&] { return ticks >= 3; }, 3000));
    EXPECT_TRUE(KillTimer(t.GetSafeHwnd(), 3));
    // Drains ticks posted before the kill, so the wait below sees only ticks that came after it.
    t.PumpPending();
    const int seen = ticks;
    EXPECT_FALSE(t.PumpUntil([&] { return ticks > seen; }, 60));
    // With nothing pending, PumpOne gives up after 10 ms and returns false.
    EXPECT_FALSE(t.PumpOne(10));
}

TEST(Targets, DefaultWindowTimersKeepOnePendingTick) {
    ForwardTarget t;
    HWND h = t.GetSafeHwnd();
    EXPECT_EQ(SetTimer(h, 5, 10, nullptr), 5u);
    // 120 ms spans twelve 10 ms periods, yet only one tick may be waiting.
    Sleep(120);  // many periods, nobody reads
    EXPECT_EQ(t.queue.Size(), 1u) << "at most one WM_TIMER pending per timer";

    MSG m;
    ASSERT_TRUE(t.queue.Peek(&m, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 5u);
    // Delivery goes to WindowProc, which counts the tick; only after this may the next tick come.
    DispatchMessage(&m);
    EXPECT_EQ(t.timers, 1);
    ASSERT_TRUE(t.queue.GetTimed(&m, 3000)) << "the next tick comes once the last was delivered";
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    DispatchMessage(&m);

    EXPECT_TRUE(KillTimer(h, 5));
    EXPECT_FALSE(KillTimer(h, 5));
    // Ticks posted before the kill are drained after 40 ms; a further 40 ms must bring none.
    Sleep(40);
    while (t.queue.Peek(&m, PM_REMOVE)) {
    }
    Sleep(40);
    EXPECT_EQ(t.queue.Size(), 0u);
}

TEST(PostMessageOnce, CoalescesUntilDelivered) {
    CQueueTarget t;
    HWND h = t.GetSafeHwnd();
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 106, 0));
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 106, 0));
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 107, 0));
    EXPECT_TRUE(PostMessageOnce(h, WM_USER, 106, 0));
    // Coalescing is keyed on message and wParam: 106 twice waits once, while 107 and WM_USER with
    // 106 each count as distinct.
    EXPECT_EQ(t.Queue().Size(), 3u) << "the same message and wParam wait only once";

    EXPECT_EQ(t.PumpPending(), 3);
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 106, 0));
    EXPECT_EQ(t.Queue().Size(), 1u) << "delivered messages may be posted again";

    // A layer that calls WindowProc by itself reports the delivery.
    MSG m;
    // Taking the message out with Peek does not deliver it, so PostMessageOnce still sees it as
    // pending and posts nothing until MessageDelivered is reported.
    ASSERT_TRUE(t.Queue().Peek(&m, PM_REMOVE));
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 106, 0));
    EXPECT_EQ(t.Queue().Size(), 0u);
    MessageDelivered(h, WM_COMMAND, 106);
    EXPECT_TRUE(PostMessageOnce(h, WM_COMMAND, 106, 0));
    EXPECT_EQ(t.Queue().Size(), 1u);
}

TEST(PostMessageOnce, ASlowReceiverNeverFacesAPile) {
    CQueueTarget t;
    HWND h = t.GetSafeHwnd();
    std::atomic<bool> stop{false};
    // The producer posts every 2 ms, the handler takes 30 ms, yet the queue never holds more than
    // one tick.
    std::thread producer([&] {
        while (!stop) {
            PostMessageOnce(h, WM_COMMAND, 106, 0);
            Sleep(2);
        }
    });
    size_t maxQueued = 0;
    int handled = 0;
    t.Handler = [&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        Sleep(30);  // much slower than the producer
        maxQueued = std::max(maxQueued, t.Queue().Size());
        return 0;
    };
    t.PumpUntil([&] { return handled >= 6; }, 5000);
    stop = true;
    producer.join();
    EXPECT_GE(handled, 6);
    EXPECT_LE(maxQueued, 1u);
}
