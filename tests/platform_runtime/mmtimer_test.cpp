/*
 * Checks the multimedia timer layer: device caps and period bounds, argument rejection, periodic
 * cadence, skipping of missed ticks, and how timeKillEvent interacts with a running callback. Each
 * timer test passes a Probe to timeSetEvent as the user value. CALLBACK_Probe records into the
 * Probe on the timer's thread while the test thread polls it with WaitUntil. The probe counts
 * calls and tracks how many calls overlap. It can block one chosen call to act as a slow callback,
 * and it can kill its own timer from inside.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/mmtimer.h"
#include "platform/sync.h"
#include "test_util.h"

namespace {

struct Probe {
    std::atomic<UINT> id{0};
    std::atomic<int> calls{0};
    // Number of callbacks running right now; maxInside keeps the peak, so a value above 1 means
    // two calls overlapped.
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    // The default of -1 never matches, because calls are numbered from 1.
    std::atomic<int> blockOnCall{-1};  // this call (1-based) blocks
    DWORD blockMs = 0;
    std::atomic<bool> killFromInside{false};
    // Stays at 0xFFFF until the callback stores its own timeKillEvent result, so the test can tell
    // when that kill has happened.
    std::atomic<MMRESULT> innerKill{0xFFFF};
    std::mutex mutex;
    // Appended together under mutex, so index i of both vectors belongs to the same call.
    std::vector<double> starts, ends;
};

void CALLBACK_Probe(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2) {
    auto* p = reinterpret_cast<Probe*>(user);
    EXPECT_EQ(msg, 0u);
    EXPECT_EQ(dw1, 0u);
    EXPECT_EQ(dw2, 0u);
    const int now = ++p->inside;
    // Raises maxInside to now only if now is larger; a failed compare_exchange_weak reloads seen,
    // and the loop stops once maxInside is at least now.
    int seen = p->maxInside;
    while (now > seen && !p->maxInside.compare_exchange_weak(seen, now)) {
    }
    const double start = NowMs();
    const int n = ++p->calls;
    if (n == p->blockOnCall) Sleep(p->blockMs);
    // The test stores the id only after timeSetEvent returns, and the first tick may come before
    // that, so the callback spins until the id is set.
    if (p->killFromInside) {
        while (p->id == 0) Sleep(1);
        EXPECT_EQ(id, p->id.load());
        p->innerKill = timeKillEvent(id);
    }
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->starts.push_back(start);
        p->ends.push_back(NowMs());
    }
    // Decremented last, so inside == 0 means this call's recording is finished.
    --p->inside;
}

}  // namespace

TEST(MmTimer, CapsAndPeriods) {
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    // A null buffer and a size smaller than TIMECAPS are both rejected.
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeGetDevCaps(&caps, 1), static_cast<MMRESULT>(TIMERR_NOCANDO));

    struct Case {
        UINT period;
        MMRESULT result;
    } cases[] = {{0, TIMERR_NOCANDO}, {1, TIMERR_NOERROR}, {10, TIMERR_NOERROR},
                 {1000000, TIMERR_NOERROR}, {1000001, TIMERR_NOCANDO}};
    for (const Case& c : cases) {
        EXPECT_EQ(timeBeginPeriod(c.period), c.result) << c.period;
        EXPECT_EQ(timeEndPeriod(c.period), c.result) << c.period;
    }
}

TEST(MmTimer, RejectsBadArguments) {
    Probe p;
    // A failed timeSetEvent returns 0 as the id, here for a zero or too-long period and then for a
    // null callback.
    EXPECT_EQ(timeSetEvent(0, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(20, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeKillEvent(0x7FFFFFFF), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

TEST(MmTimer, PeriodicTicksKeepTheirPeriod) {
    Probe p;
    const double start = NowMs();
    const UINT id = timeSetEvent(20, 10, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return p.calls >= 20; }, 5000));
    const double elapsed = NowMs() - start;
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    // After a successful kill the id is gone, so a second kill fails.
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOCANDO));
    // 20 ticks of 20 ms: never early, and not far late even on a busy machine.
    EXPECT_GE(elapsed, 380.0);
    EXPECT_LE(elapsed, 1200.0);
    const int calls = p.calls;
    // Three periods with no new call shows that no tick was still pending.
    Sleep(60);
    EXPECT_EQ(p.calls, calls) << "no tick after timeKillEvent returned";
}

TEST(MmTimer, OneTickAtATimeAndNoBurstAfterASlowCallback) {
    Probe p;
    // Call 2, stored at index 1, sleeps 100 ms.
    p.blockOnCall = 2;
    p.blockMs = 100;  // five periods
    const double created = NowMs();
    const UINT id = timeSetEvent(20, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return p.calls >= 6; }, 5000));
    timeKillEvent(id);

    EXPECT_EQ(p.maxInside, 1) << "the callback never runs twice at once";
    std::lock_guard<std::mutex> lock(p.mutex);
    ASSERT_GE(p.starts.size(), 3u);
    const double blockedEnd = p.ends[1];
    // Lower bound of 95 ms rather than 100 ms leaves slack for Sleep and clock rounding.
    EXPECT_GE(blockedEnd - p.starts[1], 95.0);
    // Ticks missed while the callback blocked are skipped: made-up ticks
    // would start right after it in a burst.  On the grid, three starts
    // need at least two periods.
    int soonAfter = 0;
    // If the timer made up the five missed ticks, they would start back to back just after
    // blockedEnd and push this count well above 2.
    for (size_t i = 2; i < p.starts.size(); ++i)
        if (p.starts[i] < blockedEnd + 15.0) ++soonAfter;
    EXPECT_LE(soonAfter, 2);
    // The grid holds: tick i never starts before (i + 1) periods.
    for (size_t i = 0; i < p.starts.size(); ++i)
        EXPECT_GE(p.starts[i] - created, 20.0 * static_cast<double>(i + 1) - 0.5) << i;
}

TEST(MmTimer, KillWaitsForARunningCallback) {
    Probe p;
    p.blockOnCall = 1;
    p.blockMs = 150;
    const UINT id = timeSetEvent(10, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Wait until the first call is inside its 150 ms sleep.
    ASSERT_TRUE(WaitUntil([&] { return p.inside == 1; }, 5000));
    const double before = NowMs();
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(p.inside, 0) << "the callback had returned";
    // At least 50 ms shows that timeKillEvent blocked for the rest of the callback's sleep.
    EXPECT_GE(NowMs() - before, 50.0);
    const int calls = p.calls;
    Sleep(50);
    EXPECT_EQ(p.calls, calls);
}

TEST(MmTimer, KillFromInsideTheCallbackAndOneShot) {
    Probe p;
    p.killFromInside = true;
    const UINT id = timeSetEvent(10, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    p.id = id;
    // The probe's id is stored only after creation, so the callback waits for it before killing
    // its own timer.
    ASSERT_TRUE(WaitUntil([&] { return p.innerKill != 0xFFFFu && p.inside == 0; }, 5000));
    EXPECT_EQ(p.innerKill, static_cast<MMRESULT>(TIMERR_NOERROR));
    Sleep(60);
    // Sixty milliseconds is six periods, yet only the first call ran, so the kill from inside
    // stopped the timer.
    EXPECT_EQ(p.calls, 1);

    Probe once;
    const UINT oneShot = timeSetEvent(10, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    ASSERT_NE(oneShot, 0u);
    ASSERT_TRUE(WaitUntil([&] { return once.calls == 1 && once.inside == 0; }, 5000));
    Sleep(60);
    EXPECT_EQ(once.calls, 1);
    // Polled for up to 2 s rather than checked once.
    EXPECT_TRUE(WaitUntil([&] { return timeKillEvent(oneShot) == TIMERR_NOCANDO; }, 2000)) << "a fired one-shot is gone";
}
