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
#pragma once

#include <atomic>
#include <functional>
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

    // Starts the thread.  Returns once the thread exists and its queue can
    // take messages (before InitInstance has necessarily run).
    BOOL CreateThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL SetThreadPriority(int priority);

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
        m_map[message] = [self, fn](WPARAM w, LPARAM l) { return (self->*fn)(w, l); };
    }
    void OnMessage(UINT message, Handler h) { m_map[message] = std::move(h); }

private:
    void Run();

    std::thread m_thread;
    std::unordered_map<UINT, Handler> m_map;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_joined{false};
};

// A plain worker thread (the audio-client workers, the converter): runs fn
// and signals the returned handle when done.  Use WaitForSingleObject on it
// and then JoinThreadHandle (or CloseHandle, which joins).
HANDLE StartWorkerThread(std::function<void()> fn, int priority = THREAD_PRIORITY_NORMAL);
