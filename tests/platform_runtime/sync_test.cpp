/*
 * Tests the synchronisation layer's Win32-style API: auto-reset and manual-reset events, single
 * and multiple waits with timeouts, any-of and all-of waits, failure on bad or closed handles,
 * waitable thread handles, recursive critical sections and the tick clocks. Timing checks take
 * lower bounds with about a millisecond of slack and wide upper bounds, so a busy machine does not
 * fail them. Handles made by CreateEvent or StartWorkerThread are closed with CloseHandle. The
 * test then expects any later use of a closed handle to fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"
#include "test_util.h"

TEST(Events, AutoResetReleasesOneWaitAndManualResetStaysSignalled) {
    HANDLE autoEv = CreateEvent(nullptr, FALSE, FALSE, L"TOQ_SoundIn_StopEnd");
    // Manual-reset and created signalled.
    HANDLE manualEv = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(autoEv, nullptr);
    ASSERT_NE(manualEv, nullptr);

    // A zero timeout only polls the state and never blocks.
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(autoEv));
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT) << "a satisfied wait resets an auto-reset event";

    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(manualEv));
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(autoEv));
    EXPECT_TRUE(CloseHandle(manualEv));
}

TEST(Events, WaitTimesOutAfterItsTime) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(ev, 60), WAIT_TIMEOUT);
    const ULONGLONG elapsed = GetTickCount64() - start;
    // 59 rather than 60 allows for tick granularity.
    EXPECT_GE(elapsed, 59u);
    EXPECT_LT(elapsed, 2000u);
    CloseHandle(ev);
}

TEST(Events, OneSetEventOfAnAutoResetEventWakesExactlyOneWaiter) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(ev, 5000) == WAIT_OBJECT_0) ++woken;
        });
    // Both threads must be waiting before SetEvent, so that one signal has two threads to choose
    // from.
    Sleep(30);  // let both wait (either order is fine)
    SetEvent(ev);
    ASSERT_TRUE(WaitUntil([&] { return woken == 1; }));
    // The 50 ms grace period shows the second waiter stayed asleep.
    Sleep(50);
    EXPECT_EQ(woken, 1);
    SetEvent(ev);
    ASSERT_TRUE(WaitUntil([&] { return woken == 2; }));
    for (auto& t : waiters) t.join();
    CloseHandle(ev);
}

TEST(Events, WaitForMultipleObjectsAnyAndAll) {
    HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[2] = {a, b};

    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(b);
    // An any-of wait returns WAIT_OBJECT_0 plus the index of the signalled handle, here 1 for b,
    // and resets b.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);

    SetEvent(a);
    // b was reset at 324, so only a is set and the all-of wait times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
    SetEvent(a);
    SetEvent(b);
    // Both events are set now, so the all-of wait succeeds and resets both auto-reset events.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT) << "wait-all took both signals";

    std::thread setter([&] {
        Sleep(20);
        SetEvent(a);
    });
    // Blocks until the setter signals a about 20 ms later, giving index 0.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0);
    setter.join();

    // A handle count of zero is rejected.
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Events, UnknownAndClosedHandlesFailCleanly) {
    int notAHandle = 0;
    HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(ev));

    // Null, INVALID_HANDLE_VALUE, the address of a plain int and an already closed handle all
    // count as not valid.
    for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, static_cast<HANDLE>(&notAHandle), ev}) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    }
    HANDLE good = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    HANDLE mixed[2] = {good, ev};
    // One bad handle fails the whole wait even though good is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    CloseHandle(good);
}

TEST(Events, WaitOnAThreadHandleEndsWhenTheThreadEnds) {
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ran{false};
    HANDLE worker = StartWorkerThread([&] {
        WaitForSingleObject(go, INFINITE);
        ran = true;
    });
    ASSERT_NE(worker, nullptr);
    // A thread handle is unsignalled while its thread runs; the worker is blocked on go.
    EXPECT_EQ(WaitForSingleObject(worker, 30), WAIT_TIMEOUT);

    HANDLE pair[2] = {go, worker};
    // Neither handle is signalled yet, so the all-of wait times out.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 20), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "a thread handle stays signalled";
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(worker));
    // The first close released the handle, so a second close fails.
    EXPECT_FALSE(CloseHandle(worker));
    CloseHandle(go);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner's second entry makes the count 2, so it must leave twice, at 397 and 398.
    EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "the owner may enter again";
    std::atomic<int> otherGot{-1};
    std::thread([&] {
        BOOL got = TryEnterCriticalSection(&cs);
        if (got) LeaveCriticalSection(&cs);
        otherGot = got;
    }).join();
    // Another thread cannot enter while the section is owned.
    EXPECT_EQ(otherGot, FALSE);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        BOOL got = TryEnterCriticalSection(&cs);
        if (got) LeaveCriticalSection(&cs);
        otherGot = got;
    }).join();
    // After both leaves the section is free for other threads.
    EXPECT_EQ(otherGot, TRUE);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // CCritSecLock enters in its constructor and leaves at the end of each iteration;
                // lost increments would show as fewer than 4 × 5000 = 20000.
                CCritSecLock lock(&cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
    DeleteCriticalSection(&cs);
}

TEST(Time, TickCountIsMonotonicAndFollowsSleep) {
    const ULONGLONG a = GetTickCount64();
    Sleep(30);
    const ULONGLONG b = GetTickCount64();
    EXPECT_GE(b - a, 29u);
    EXPECT_LT(b - a, 3000u);
    const DWORD t32 = GetTickCount();
    const ULONGLONG t64 = GetTickCount64();
    // t32 is read first, so the truncated 64-bit reading is equal or slightly ahead, and the
    // unsigned difference stays small.
    EXPECT_LE(static_cast<DWORD>(t64) - t32, 5u) << "GetTickCount is the low part of the same clock";
    Sleep(0);  // a yield, returns at once
}
