// The capture thread: captures PCM from a capture device, a capture
// endpoint or a loopback of the playback device, and hands every filled
// buffer to a SOUNDDATAPROC.
//
// The engine holds one CSoundIn by value and drives it from the
// user-interface thread: it sets the callback once, then before each start
// the fast-resampling flag, the source (SetDevice or SetEndpoint) and the
// format, and starts, pauses, resumes and stops it.
//
// The contract the engine relies on:
//  - Start() returns FALSE while a device runs, without callback or user
//    pointer, and whenever no device could be started (nothing is left
//    open then).
//  - The callback runs on the capture thread (or the capture worker), one
//    call at a time, with whole sample frames of the format set, about a
//    fifth of a second each; at a pause the partly filled buffer is
//    delivered too.
//  - Stop() may be called from inside the callback (the engine does so
//    after a failed encoder write): it must not wait for the calling
//    thread itself.  Stop() when nothing runs returns TRUE at once.
//  - Pause() and Resume() return FALSE when the device refuses; with no
//    device running they have nothing to do and return TRUE.
//  - The stop event (auto-reset) is set once each started device has
//    closed; the engine waits for it at most 2000 ms after Stop().  After
//    the event no further callback comes for that device.
//  - Shutdown() stops a running device and ends the thread and any worker
//    (joined); afterwards no callback runs.  Idempotent; the destructor
//    calls it.
#pragma once

#include "engine/SoundDataProc.h"
#include "platform/thread.h"

class CSoundIn : public CWinThread {
public:
    CSoundIn();
    ~CSoundIn() override;

    void SetCallback(SOUNDDATAPROC pfnCallback, void* pUser);
    // PCM; block align = channels x bits / 8; buffers of a fifth of a second.
    void SetFormat(int nSampleRate, int nBitsPerSample, int nChannels);
    // Wave-API device for the next start; with a count of 1 or less the
    // wave mapper is used whatever the id says.
    void SetDevice(UINT uDeviceId, int nDeviceCount);
    // Audio-client source for the next start.
    void SetEndpoint(BOOL bLoopback, int nEndpointIndex);
    BOOL EnableCoreAudio();

    BOOL Start();
    BOOL Stop();
    BOOL Pause();
    BOOL Resume();
    void Shutdown();

    HANDLE GetStopEvent() const { return m_hStopEvent; }

    // Fast (lower quality) conversion on the audio-client path; the engine
    // copies its bHighSpeed setting here before each start.
    BYTE m_bFastResample = 1;

    WAVEFORMATEX m_wfx;
    UINT m_nBufferBytes = 0;

protected:
    SOUNDDATAPROC m_pfnCallback = nullptr;
    void* m_pCallbackUser = nullptr;
    HANDLE m_hStopEvent = nullptr;
    UINT m_uDeviceId = 0;
    int m_nDeviceCount = 1;
    BOOL m_bCoreAudio = FALSE;
    BOOL m_bLoopback = TRUE;
    int m_nEndpointIndex = -1;
};
