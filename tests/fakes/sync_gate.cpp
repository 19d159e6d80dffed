/*
 * Stands in for fsync and fdatasync: each call waits in Pass while another thread holds the gate,
 * then runs the call of the same name found past this one. Hold marks the holding thread, and
 * Release clears the mark and wakes the waiters.
 */
#include "tests/fakes/sync_gate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/fakes/next_sync.h"

namespace {

std::mutex g_lock;
std::condition_variable g_open;
bool g_held = false;
std::thread::id g_holder;

void Pass() {
    std::unique_lock<std::mutex> lk(g_lock);
    // The holder's own syncs pass at once, so the thread that holds the gate never blocks itself.
    g_open.wait(lk, [] { return !g_held || std::this_thread::get_id() == g_holder; });
}

}  // namespace

namespace syncgate {

void Hold() {
    std::lock_guard<std::mutex> lk(g_lock);
    g_held = true;
    g_holder = std::this_thread::get_id();
}

void Release() {
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_held = false;
    }
    g_open.notify_all();
}

}  // namespace syncgate

extern "C" int fsync(int fd) {
    Pass();
    return CallNextSync("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    Pass();
    return CallNextSync("fdatasync", fd);
}
