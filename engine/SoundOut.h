// The playback thread: plays PCM that it pulls, buffer by buffer, from a
// SOUNDDATAPROC.
//
// The engine holds one CSoundOut by value and drives it from the
// user-interface thread.  The contract the engine relies on:
//  - Start() returns FALSE while running, without callback or user pointer
//    and whenever no device could be started (nothing is left open then).
//  - The callback runs on the playback thread (or the render worker), one
//    call at a time; it may call StopFeeding() when its source ran out.
//  - Pause() and Resume() return FALSE when the device refuses; with no
//    device running they have nothing to do and return TRUE.
//  - IsClosed() turns TRUE once the device has closed after the last
//    buffer played (or at once when the source delivered nothing).
//  - The stop event (auto-reset) is set when the device has closed; the
//    engine waits for it at most 2000 ms after Stop().
//  - Shutdown() stops a running device and ends the thread and any worker
//    (joined); afterwards no callback runs.  Idempotent; the destructor
//    calls it.
#pragma once

#include "engine/SoundDataProc.h"
#include "platform/thread.h"

class CSoundOut : public CWinThread {
public:
    CSoundOut();
    ~CSoundOut() override;

    void SetCallback(SOUNDDATAPROC pfnCallback, void* pUser);
    void SetFormat(int nSampleRate, int nBitsPerSample, int nChannels);
    BOOL EnableCoreAudio();

    BOOL Start();
    BOOL Stop();
    BOOL Pause();
    BOOL Resume();
    void StopFeeding();
    BOOL IsClosed() const { return m_bClosed; }
    void Shutdown();

    HANDLE GetStopEvent() const { return m_hStopEvent; }

    WAVEFORMATEX m_wfx;
    UINT m_nBufferBytes = 0;

protected:
    SOUNDDATAPROC m_pfnCallback = nullptr;
    void* m_pCallbackUser = nullptr;
    HANDLE m_hStopEvent = nullptr;
    BOOL m_bCoreAudio = FALSE;
    BOOL m_bRunning = FALSE;
    BOOL m_bClosed = FALSE;
};
