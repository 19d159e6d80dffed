// The class library's thread class, as the capture and playback threads
// use it: a thread with its own message queue and message map.
//
//   class CSoundIn : public CWinThread {
//       BOOL InitInstance() override;
//       int ExitInstance() override;
//       CSoundIn() { ON_THREAD_MESSAGE(MM_WIM_DATA, &CSoundIn::OnWimData); }
//       LRESULT OnWimData(WPARAM, LPARAM);
//   };
//
// CreateThread starts the thread, which calls InitInstance and, when that
// returns TRUE, runs the message loop: each message with a handler in the
// map goes to it, WM_QUIT ends the loop, then ExitInstance runs.
// Destroying the object posts WM_QUIT when the loop still runs and joins
// the thread.  Derived classes whose handlers touch their own members must
// call StopAndJoin() in their destructor, before those members go.
//
// The loop: every message goes first to PreTranslateMessage; a thread
// message (hwnd null) then goes to its handler in the map, a window message
// (or a thread timer's WM_TIMER without a handler) to DispatchMessage;
// thread messages without a handler are dropped.  A handler may post to
// its own thread, call StopAndJoin (which then only ends the loop: a thread
// never joins itself) or even destroy its own object (the thread is then
// detached and ends after that handler without touching the object again).
// ON_THREAD_MESSAGE/OnMessage may be called before or after CreateThread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/message.h"
#include "platform/sync.h"

#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

class CWinThread {
public:
    CWinThread();
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread.  Returns once the thread exists, m_nThreadID is
    // set and its queue can take messages (before InitInstance has
    // necessarily run).  FALSE when it was started before.
    BOOL CreateThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Best effort: the thread's scheduling priority is changed when the
    // system allows it; a refused change is not an error.  FALSE only when
    // the thread has not been started or has ended.
    BOOL SetThreadPriority(int priority);

    // On the thread.  ExitInstance runs after the loop, and also when
    // InitInstance returned FALSE (then the loop does not run).
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Called for every message before the map; TRUE means handled.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Ends the loop (WM_QUIT) and joins; idempotent; safe when never started.
    void StopAndJoin();

    DWORD m_nThreadID = 0;
    // Signalled once the thread has ended; usable with WaitForSingleObject.
    HANDLE m_hThread = nullptr;

protected:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
    // The message map.
    template <class T>
    void ON_THREAD_MESSAGE(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        T* self = static_cast<T*>(this);
        OnMessage(message, [self, fn](WPARAM w, LPARAM l) { return (self->*fn)(w, l); });
    }
    void OnMessage(UINT message, Handler h) {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        m_map[message] = std::move(h);
    }

private:
    struct RunState;
    static void ThreadMain(CWinThread* self, std::shared_ptr<RunState> state);
    // FALSE when the object was destroyed by a handler on its own thread.
    static bool RunLoop(CWinThread* self, const RunState& state);
    Handler FindHandler(UINT message);
    std::shared_ptr<RunState> State();

    std::thread m_thread;
    std::mutex m_mapMutex;
    std::unordered_map<UINT, Handler> m_map;
    std::mutex m_lifeMutex;  // guards m_thread and m_state
    std::shared_ptr<RunState> m_state;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_joined{false};
};

// A plain worker thread (the audio-client workers, the converter): runs fn
// at the given priority (best effort, as SetThreadPriority) and signals the
// returned handle when done.  Use WaitForSingleObject on it and then
// JoinThreadHandle (or CloseHandle, which joins).  nullptr when no thread
// could be started.
HANDLE StartWorkerThread(std::function<void()> fn, int priority = THREAD_PRIORITY_NORMAL);
// Waits for the worker to end, joins it and closes the handle.  Called on
// the worker itself it only closes the handle.
BOOL JoinThreadHandle(HANDLE h);
