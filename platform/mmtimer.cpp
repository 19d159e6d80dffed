// Multimedia timers: one thread per timer, sleeping to the next point of
// the timer's grid on the monotonic clock.
#include "platform/mmtimer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// Shared limits: timeGetDevCaps reports them, timeBeginPeriod and timeEndPeriod check against
// them, and timeSetEvent refuses delays outside them.
constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct MmTimer {
    UINT id = 0;
    UINT delay = 0;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    bool periodic = false;

    std::mutex mutex;
    std::condition_variable cv;
    bool killed = false;
    bool running = false;  // the callback is running now
    // The loop's own thread, so timeKillEvent called from inside the callback does not wait for
    // itself.
    std::thread::id thread;
};
using TimerRef = std::shared_ptr<MmTimer>;

struct TimerTable {
    std::mutex mutex;
    std::unordered_map<UINT, TimerRef> timers;
    UINT lastId = 0;
};

TimerTable& Timers() {
    // Allocated once and never freed, so detached timer threads still running at exit can use it.
    static TimerTable* t = new TimerTable;
    return *t;
}

void Forget(const TimerRef& t) {
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.timers.find(t->id);
    // Erases only when the entry is still this very timer, leaving alone any other timer holding
    // that id.
    if (it != table.timers.end() && it->second == t) table.timers.erase(it);
}

void TimerLoop(TimerRef t) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(t->delay);
    auto due = Clock::now() + period;
    std::unique_lock<std::mutex> lock(t->mutex);
    t->thread = std::this_thread::get_id();
    for (;;) {
        // wait_until returns the predicate, so true means killed and the loop ends without another
        // call.
        if (t->cv.wait_until(lock, due, [&] { return t->killed; })) break;
        t->running = true;
        // The callback runs without the timer lock, so timeKillEvent can take it, set killed and
        // wait for running to drop.
        lock.unlock();
        t->callback(t->id, 0, t->user, 0, 0);
        lock.lock();
        t->running = false;
        t->cv.notify_all();
        if (t->killed || !t->periodic) break;
        // The next tick keeps to the grid; ticks that passed while the
        // callback ran are skipped, not made up in a burst.
        due += period;
        const auto now = Clock::now();
        // Period 10, due 110 and now 135: (135 - 110) / 10 + 1 = 3, so due becomes 140 and the
        // ticks at 120 and 130 are skipped.
        if (due < now) due += period * ((now - due) / period + 1);
    }
    // Computed under the lock; a killed timer was already removed from the table by timeKillEvent.
    const bool oneShotDone = !t->killed && !t->periodic;
    lock.unlock();
    if (oneShotDone) Forget(t);
}

}  // namespace

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    return period >= kPeriodMin && period <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period) {
    return period >= kPeriodMin && period <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

UINT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (delay < kPeriodMin || delay > kPeriodMax || !callback) return 0;
    auto t = std::make_shared<MmTimer>();
    t->delay = delay;
    t->callback = callback;
    t->user = user;
    t->periodic = (flags & TIME_PERIODIC) != 0;
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> lock(table.mutex);
    do {
        t->id = ++table.lastId;
    } while (t->id == 0 || table.timers.count(t->id));
    try {
        // Started under the table lock, so a one-shot's Forget waits until the entry below is
        // stored; if creation throws, nothing is stored.
        std::thread(TimerLoop, t).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    table.timers[t->id] = t;
    return t->id;
}

MMRESULT timeKillEvent(UINT id) {
    TimerRef t;
    {
        TimerTable& table = Timers();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.timers.find(id);
        if (it == table.timers.end()) return TIMERR_NOCANDO;
        t = std::move(it->second);
        table.timers.erase(it);
    }
    std::unique_lock<std::mutex> lock(t->mutex);
    t->killed = true;
    t->cv.notify_all();
    // Skipped on the loop's own thread, where running stays true until this call returns and
    // waiting would never end.
    if (t->thread != std::this_thread::get_id()) t->cv.wait(lock, [&] { return !t->running; });
    return TIMERR_NOERROR;
}
