// Locks, events and waits with the shapes of the Windows calls the engine
// was written against.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/wintypes.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// A recursive lock, as a critical section is.
struct CRITICAL_SECTION {
    std::recursive_mutex* m = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// Events.  The name is accepted and ignored (no event is shared between
// processes here).  The handle is released with CloseHandle.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
inline HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventW(security, manualReset, initialState, name);
}
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);

// Waits on an event or a thread handle (signalled when the thread has
// ended).  WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (unknown or closed
// handle).  A successful wait on an auto-reset event resets it, so one
// SetEvent releases exactly one waiter.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// WAIT_OBJECT_0 + index of the first signalled handle (waitAll FALSE), or
// WAIT_OBJECT_0 when all are signalled (waitAll TRUE).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Releases an event or thread handle.  FALSE for a handle that is not (or
// no longer) open; never touches anything else.  Closing the handle of a
// worker thread (StartWorkerThread) joins that thread first, unless the
// caller is that very thread.
BOOL CloseHandle(HANDLE h);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, from the monotonic clock.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// A scoped holder of a critical section.
class CCritSecLock {
public:
    explicit CCritSecLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CCritSecLock() { LeaveCriticalSection(m_cs); }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// ---------------------------------------------------------------------
// For the thread layer only (thread.cpp): handles of the thread kind.
namespace vr_detail {
struct KernelObject;
using KernelRef = std::shared_ptr<KernelObject>;
// A new, unsignalled thread handle.  *ref receives the object itself, which
// the thread keeps so it can signal the end even after the handle is closed.
HANDLE NewThreadHandle(KernelRef* ref);
// Hands the handle the std::thread it stands for; CloseHandle joins it.
void AttachThread(const KernelRef& ref, std::thread&& t);
// The thread has ended: the handle becomes signalled for good.
void SignalThreadEnded(const KernelRef& ref);
}  // namespace vr_detail
