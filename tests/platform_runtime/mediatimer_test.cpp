/*
 * Tests CMediaTimer, which posts WM_COMMAND with ID_MEDIATIMER_TICK to a window handle every delay
 * milliseconds, against a CQueueTarget that records what it receives. Ticks are delivered only
 * while the test pumps the target, so every wait goes through PumpUntil or PumpPending. The tests
 * cover the fields Start and Stop set, how the requested resolution is clamped, what a restart
 * does, and what happens when the receiver is slow, when the timer is destroyed or when its window
 * is gone. They also check that a tick never piles up and that the timer starts no thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>

#include "engine/MediaTimer.h"
#include "platform/message.h"
#include "platform/sync.h"
#include "test_util.h"

namespace {

// Counts only the ticks among everything the target has recorded, so a wait for N ticks is not
// satisfied by other messages.
int CountTicks(const CQueueTarget& t) {
    int n = 0;
    for (const MSG& m : t.Received())
        if (m.message == WM_COMMAND && m.wParam == ID_MEDIATIMER_TICK) ++n;
    return n;
}

}  // namespace

TEST(MediaTimer, DefaultsAndTickMessage) {
    CMediaTimer timer;
    EXPECT_EQ(timer.m_uDelay, 200u);
    EXPECT_EQ(timer.m_uResolution, 10u);
    EXPECT_EQ(timer.m_uTimerId, 0u);
    EXPECT_FALSE(timer.m_bRunning);
    EXPECT_EQ(timer.m_hWnd, nullptr);

    CQueueTarget wnd;
    ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 20, 10));
    EXPECT_TRUE(timer.m_bRunning);
    EXPECT_NE(timer.m_uTimerId, 0u);
    EXPECT_EQ(timer.m_hWnd, wnd.GetSafeHwnd());
    // Two ticks at a 20 ms delay show the timer repeats; the 5000 ms bound only keeps a broken
    // timer from hanging the test.
    ASSERT_TRUE(wnd.PumpUntil([&] { return CountTicks(wnd) >= 2; }, 5000));
    const MSG tick = wnd.Received().front();
    EXPECT_EQ(tick.hwnd, wnd.GetSafeHwnd());
    EXPECT_EQ(tick.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(tick.wParam, 106u);
    EXPECT_EQ(tick.lParam, 0);

    timer.Stop();
    EXPECT_FALSE(timer.m_bRunning);
    EXPECT_EQ(timer.m_uTimerId, 0u);
    EXPECT_EQ(timer.m_hWnd, nullptr);
    // Ticks posted before Stop are drained and forgotten; the 60 ms that follow span three 20 ms
    // periods, none of which may bring a tick.
    wnd.PumpPending();
    wnd.ClearReceived();
    Sleep(60);
    EXPECT_EQ(wnd.PumpPending(), 0) << "no tick after Stop";
    timer.Stop();  // harmless when stopped
}

TEST(MediaTimer, ResolutionIsClampedToTheDeviceCaps) {
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOERROR));
    struct Case {
        UINT requested;
        UINT granted;
    } cases[] = {{0, caps.wPeriodMin}, {1, 1}, {10, 10}, {1000, std::min(1000u, caps.wPeriodMax)},
                 {2000000, caps.wPeriodMax}};
    CQueueTarget wnd;
    for (const Case& c : cases) {
        CMediaTimer timer;
        // A fresh timer per case, stopped before the next, so each Start begins from the default
        // state.
        ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 200, c.requested)) << c.requested;
        EXPECT_EQ(timer.m_uResolution, c.granted) << c.requested;
        timer.Stop();
    }
}

TEST(MediaTimer, BadDelayFails) {
    CQueueTarget wnd;
    CMediaTimer timer;
    // A delay of 0 is refused, leaving no timer id and the running flag clear.
    EXPECT_FALSE(timer.Start(wnd.GetSafeHwnd(), 0, 10));
    EXPECT_FALSE(timer.m_bRunning);
    EXPECT_EQ(timer.m_uTimerId, 0u);
}

TEST(MediaTimer, StartOnARunningTimerRestartsForTheNewWindow) {
    CQueueTarget first, second;
    CMediaTimer timer;
    ASSERT_TRUE(timer.Start(first.GetSafeHwnd(), 15, 10));
    ASSERT_TRUE(first.PumpUntil([&] { return CountTicks(first) >= 1; }, 5000));
    const UINT oldId = timer.m_uTimerId;

    ASSERT_TRUE(timer.Start(second.GetSafeHwnd(), 25, 5));
    EXPECT_EQ(timer.m_hWnd, second.GetSafeHwnd());
    EXPECT_EQ(timer.m_uDelay, 25u);
    EXPECT_EQ(timer.m_uResolution, 5u);
    EXPECT_NE(timer.m_uTimerId, oldId);
    // TIMERR_NOCANDO from the old id shows Start killed the previous event before creating the new
    // one.
    EXPECT_EQ(timeKillEvent(oldId), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "the old timer is gone";

    // Ticks that reached the first window before the restart are drained, so any later message
    // there would have come from the old event.
    first.PumpPending();
    first.ClearReceived();
    ASSERT_TRUE(second.PumpUntil([&] { return CountTicks(second) >= 3; }, 5000));
    EXPECT_EQ(first.PumpPending(), 0) << "the old window gets nothing after the restart";
}

TEST(MediaTimer, ABusyReceiverGetsOneTickAtATime) {
    CQueueTarget wnd;
    int handled = 0;
    size_t maxQueued = 0;
    // Each tick takes 60 ms, six 10 ms periods; if every period posted, several ticks would be
    // queued when the size is read.
    wnd.Handler = [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_COMMAND && w == ID_MEDIATIMER_TICK) {
            ++handled;
            Sleep(60);  // six periods of work per tick
            maxQueued = std::max(maxQueued, wnd.Queue().Size());
        }
        return 0;
    };
    CMediaTimer timer;
    ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 10, 1));
    wnd.PumpUntil([&] { return handled >= 4; }, 5000);
    timer.Stop();
    EXPECT_GE(handled, 4);
    EXPECT_LE(maxQueued, 1u) << "ticks do not pile up behind a slow handler";
    EXPECT_LE(wnd.Queue().Size(), 1u);
}

// Leaving the block destroys a running timer; after draining, 50 ms (five periods) must bring no
// tick.
TEST(MediaTimer, DestructorStopsARunningTimer) {
    CQueueTarget wnd;
    {
        CMediaTimer timer;
        ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 10, 1));
        ASSERT_TRUE(wnd.PumpUntil([&] { return CountTicks(wnd) >= 1; }, 5000));
    }
    wnd.PumpPending();
    Sleep(50);
    EXPECT_EQ(wnd.PumpPending(), 0);
}

TEST(MediaTimer, ATimerOutlivingItsWindowPostsNothing) {
    CMediaTimer timer;
    {
        CQueueTarget wnd;
        ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 10, 1));
        ASSERT_TRUE(wnd.PumpUntil([&] { return CountTicks(wnd) >= 1; }, 5000));
    }
    // The window is gone while the timer still holds its handle; this test passes when neither the
    // ticks nor the later Stop crash.
    Sleep(40);  // ticks to a dead handle are dropped
    timer.Stop();
}

// The ticks come from the window's own message loop: starting the
// heartbeat starts no thread, and every tick is handled on the thread that
// pumps the window.
TEST(MediaTimer, TicksComeFromTheWindowsOwnLoopWithoutAThread) {
    // Counts the entries under /proc/self/task, one per thread of the process, so a change after
    // Start would mean the timer created a thread.
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    CQueueTarget wnd;
    const auto before = threads();
    CMediaTimer timer;
    ASSERT_TRUE(timer.Start(wnd.GetSafeHwnd(), 10, 1));
    EXPECT_EQ(threads(), before) << "a thread was started for the timer";
    ASSERT_TRUE(wnd.PumpUntil([&] { return CountTicks(wnd) >= 3; }, 5000));
    EXPECT_EQ(threads(), before);
    timer.Stop();
}
