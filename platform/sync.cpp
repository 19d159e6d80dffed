// Locks, events, waits and the tick count.
//
// Every event and thread handle is a KernelObject in one process-wide
// table.  A HANDLE is a number that is never given out twice, only ever
// looked up in the table, so a stale or foreign value gives WAIT_FAILED /
// FALSE instead of a crash or another object.  All signal states live
// under one lock with one condition variable: the program has a handful of
// waiters at a time, so a broadcast on every change costs nothing worth a
// finer scheme and keeps WaitForMultipleObjects simple and exact.
#include "platform/sync.h"

#include <chrono>
#include <condition_variable>
#include <unordered_map>
#include <vector>

namespace vr_detail {

struct KernelObject {
    enum class Kind { Event, Thread };
    Kind kind = Kind::Event;
    bool manualReset = true;
    bool signalled = false;
    std::thread thread;  // worker threads only: joined on CloseHandle
};

}  // namespace vr_detail

using vr_detail::KernelObject;
using vr_detail::KernelRef;

namespace {

struct KernelTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<HANDLE, KernelRef> handles;
    std::uintptr_t created = 0;
};

// Never destroyed: threads that outlive main() may still signal or close.
KernelTable& Table() {
    static KernelTable* table = new KernelTable;
    return *table;
}

HANDLE Register(const KernelRef& obj) {
    KernelTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Even numbers from 0x1000 on: never null, never INVALID_HANDLE_VALUE.
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1000) + (++t.created) * 4);
    t.handles[h] = obj;
    return h;
}

// Under the table lock.
KernelRef Find(KernelTable& t, HANDLE h) {
    auto it = t.handles.find(h);
    return it == t.handles.end() ? nullptr : it->second;
}

// Under the table lock: takes the signal of a satisfied wait.
void Consume(KernelObject& o) {
    if (o.kind == KernelObject::Kind::Event && !o.manualReset) o.signalled = false;
}

}  // namespace

// ---------------------------------------------------------------------
// Critical sections

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    if (cs) cs->m = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    if (!cs) return;
    delete cs->m;
    cs->m = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->m->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->m->unlock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->m->try_lock() ? TRUE : FALSE; }

// ---------------------------------------------------------------------
// Events

HANDLE CreateEventW(void* /*security*/, BOOL manualReset, BOOL initialState, LPCWSTR /*name*/) {
    auto obj = std::make_shared<KernelObject>();
    obj->kind = KernelObject::Kind::Event;
    obj->manualReset = manualReset != FALSE;
    obj->signalled = initialState != FALSE;
    return Register(obj);
}

static BOOL SetEventState(HANDLE h, bool state) {
    KernelTable& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        KernelRef o = Find(t, h);
        if (!o || o->kind != KernelObject::Kind::Event) return FALSE;
        o->signalled = state;
    }
    // Woken after the lock is let go: a waiter woken under it would only
    // block on the lock at once and be woken a second time.
    if (state) t.changed.notify_all();
    return TRUE;
}

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }

BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// ---------------------------------------------------------------------
// Waits

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > 64 || !handles) return WAIT_FAILED;
    KernelTable& t = Table();
    std::unique_lock<std::mutex> lock(t.mutex);
    // The objects are held for the whole wait, so a CloseHandle meanwhile
    // cannot free what is being waited on.
    std::vector<KernelRef> objs;
    objs.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        KernelRef o = Find(t, handles[i]);
        if (!o) return WAIT_FAILED;
        objs.push_back(std::move(o));
    }

    auto satisfied = [&](DWORD* result) {
        if (waitAll) {
            for (auto& o : objs)
                if (!o->signalled) return false;
            for (auto& o : objs) Consume(*o);
            *result = WAIT_OBJECT_0;
            return true;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (objs[i]->signalled) {
                Consume(*objs[i]);
                *result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        DWORD result = WAIT_FAILED;
        if (satisfied(&result)) return result;
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            t.changed.wait(lock);
        } else if (t.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return satisfied(&result) ? result : WAIT_TIMEOUT;
        }
    }
}

BOOL CloseHandle(HANDLE h) {
    KernelRef obj;
    std::thread worker;
    {
        KernelTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.handles.find(h);
        if (it == t.handles.end()) return FALSE;
        obj = std::move(it->second);
        t.handles.erase(it);
        worker = std::move(obj->thread);
    }
    // Joining happens outside the table lock: the ending thread signals
    // its handle through that lock.
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    return TRUE;
}

// ---------------------------------------------------------------------
// Time

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// ---------------------------------------------------------------------
// Thread handles

namespace vr_detail {

HANDLE NewThreadHandle(KernelRef* ref) {
    auto obj = std::make_shared<KernelObject>();
    obj->kind = KernelObject::Kind::Thread;
    obj->manualReset = true;
    if (ref) *ref = obj;
    return Register(obj);
}

void AttachThread(const KernelRef& ref, std::thread&& t) {
    KernelTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    ref->thread = std::move(t);
}

void SignalThreadEnded(const KernelRef& ref) {
    KernelTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    ref->signalled = true;
    t.changed.notify_all();
}

}  // namespace vr_detail
