// The capture thread: captures PCM from a capture device, a capture
// endpoint or a loopback of the playback device, and hands every filled
// buffer to a SOUNDDATAPROC.
//
// Two paths:
//  - the wave API (waveIn) with five buffers of a fifth of a second, whose
//    completion messages arrive on this thread's message loop;
//  - the audio client in shared mode (after EnableCoreAudio), from a capture
//    endpoint or as a loopback of the default playback endpoint, read by a
//    worker thread that the client wakes once a whole buffer of sound has
//    arrived (or a prompt monitor's short hand-over); packets are
//    collected into whole buffers and converted (CReSampleLib) when the
//    endpoint proposes another format than the one asked for.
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
//    delivered too (wave API; the audio client delivers it with the next
//    whole buffer).
//  - Stop() may be called from inside the callback: it never waits for
//    the calling thread itself.  Stop() when nothing runs returns TRUE at once.
//  - Pause() and Resume() return FALSE when the device refuses; with no
//    device running they have nothing to do and return TRUE.
//  - The stop event (auto-reset) is set once each started device has
//    closed; the engine waits for it at most 2000 ms after Stop().  After
//    the event no further callback comes for that device.
//  - A device that ends by itself while it runs (the sound server went
//    away, the device was removed) is closed as by Stop(): the stop event
//    follows, and IsLost() is TRUE until the next Start().
//  - Shutdown() stops a running device and ends the thread and any worker
//    (joined); afterwards no callback runs.  Idempotent; the destructor
//    calls it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/ReSampleLib.h"
#include "engine/SoundDataProc.h"
#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"
#include "platform/errorreport.h"
#include "platform/thread.h"

class CSoundIn : public CWinThread {
public:
    static constexpr int kWaveBuffers = 5;
    // The audio-client buffer asked for: 200 ms in 100 ns units.
    static constexpr REFERENCE_TIME kBufferDuration = 2000000;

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
    // Takes the audio-client path from now on; TRUE when the device
    // enumerator could be created.
    BOOL EnableCoreAudio();

    BOOL Start();
    BOOL Stop();
    BOOL Pause();
    BOOL Resume();
    // Hands what the running device has captured so far (the partly filled
    // buffer) to the callback at once and returns once the callback has had
    // it (waiting at most a second); the capture goes on.  From the user-
    // interface thread only.  TRUE at once when nothing runs or it is paused.
    BOOL Flush();
    // While set, a capture of a sink's monitor hands its sound over a tenth
    // of a second at a time rather than promptly, which costs the sound
    // server and this process far fewer wake-ups; the start of a sound that
    // begins to play may then be missing (up to about one hand-over) and
    // the sound arrives that much later (see platform/audio/monitorpace.h).
    // Cleared, it is prompt.  Holds for the next start and changes a
    // running device at once, without a gap (returning once the server has
    // the change).  From the user-interface thread only; cleared by default.
    void SetRelaxedPace(BOOL bRelaxed);
    void Shutdown();

    HANDLE GetStopEvent() const { return m_hStopEvent; }
    BOOL IsRecording() const { return m_bRecording.load() ? TRUE : FALSE; }
    BOOL IsPaused() const { return m_bPaused.load() ? TRUE : FALSE; }
    BOOL IsCoreAudio() const { return m_bCoreAudio; }
    // The endpoint's format differs from the one asked for (audio client).
    BOOL IsResampling() const { return m_bResample; }
    // The running device ended by itself (see above).
    BOOL IsLost() const { return m_bLost.load() ? TRUE : FALSE; }
    // Frames (of the format set) that the device or the sound server
    // dropped before they reached the callback, counted since this object
    // was made; never reset, so that a reader compares two readings.  Any
    // thread.
    UINT64 LostFrames() const { return m_llLostFrames.load(std::memory_order_relaxed); }
    // What the last Start() that failed has to tell the user about its
    // device (ErrorKind::None when nothing); the caller decides whether
    // and how it is shown.
    const ErrorReport& LastError() const { return m_lastError; }

    // Fast (lower quality) conversion on the audio-client path; the engine
    // copies its bHighSpeed setting here before each start.
    BYTE m_bFastResample = 1;

    WAVEFORMATEX m_wfx;
    UINT m_nBufferBytes = 0;

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    // Thread messages of our own (the wave API's come as MM_WIM_*).
    enum : UINT {
        WM_SOUNDIN_CLOSE_IF_IDLE = WM_USER + 20,  // a wave-API stop: close when no buffer is out
        WM_SOUNDIN_WORKER_ENDED = WM_USER + 21,   // wParam: the capture session the worker served
        WM_SOUNDIN_FLUSHED = WM_USER + 22,        // after the buffers a flush returned
    };
    LRESULT OnFlushed(WPARAM wParam, LPARAM lParam);

    // ---- wave API (buffers owned by the capture thread once started)
    BOOL StartWaveIn();
    BOOL StopWaveIn();
    LRESULT OnWimData(WPARAM wParam, LPARAM lParam);
    LRESULT OnWimClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnCloseIfIdle(WPARAM wParam, LPARAM lParam);
    // Unprepares the headers, closes the device and frees the buffers; the
    // stop event follows with MM_WIM_CLOSE.
    void CloseWaveIn();
    // A start that failed half way: everything given back, no stop event.
    void AbandonWaveIn(HWAVEIN h);
    void FreeWaveBuffers();

    // ---- audio client
    BOOL StartCoreAudio();
    IMMDevice* OpenEndpoint();
    bool ChooseCaptureFormat();
    bool PrepareCaptureBuffers();
    bool RunCaptureClient();
    void WorkerLoop(UINT session);
    // Collects a packet (data null: silence) into the accumulation buffer,
    // delivering each buffer that fills; bFinal delivers the rest too.
    // nDeviceFrames dropped before the packet in hand (the worker).
    void CountDeviceLoss(UINT64 nDeviceFrames);
    BOOL HandlePacket(const BYTE* pData, UINT32 nFrames, BOOL bFinal);
    BOOL DeliverAccum(bool bLast);
    // Ends the worker (joined, never from the worker itself) and releases
    // the interfaces; sets the stop event.  Runs once per capture session.
    BOOL ReleaseCapture(UINT session);
    void ReleaseInterfaces();
    LRESULT OnWorkerEnded(WPARAM wParam, LPARAM lParam);
    bool OnWorkerThread() const;
    void DeviceError(ErrorKind kind, HRESULT hr);

    SOUNDDATAPROC m_pfnCallback = nullptr;
    void* m_pCallbackUser = nullptr;
    HANDLE m_hStopEvent = nullptr;
    UINT m_uDeviceId = 0;
    int m_nDeviceCount = 1;
    BOOL m_bCoreAudio = FALSE;
    BOOL m_bLoopback = TRUE;
    int m_nEndpointIndex = -1;

    std::atomic<bool> m_bRecording{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bLost{false};
    std::atomic<UINT64> m_llLostFrames{0};
    // Of the open wave device (capture thread): bytes its returned buffers
    // held, and bytes it dropped (counted in m_llLostFrames as whole
    // frames).
    UINT64 m_llWaveReceived = 0, m_llWaveDropped = 0;
    ErrorReport m_lastError;
    BOOL m_bRelaxedPace = FALSE;
    // Applies m_bRelaxedPace to the running device.
    void ApplyPace();

    // Wave API.  m_waveLock makes "stop and reset" and "requeue a returned
    // buffer" exclusive, so that no buffer is added after the reset.
    std::mutex m_waveLock;
    std::atomic<HWAVEIN> m_hWaveIn{nullptr};
    std::atomic<HWAVEIN> m_hClosingWaveIn{nullptr};
    WAVEHDR m_hdr[kWaveBuffers];
    std::vector<BYTE> m_waveBuf[kWaveBuffers];
    BOOL m_bHeadersReady = FALSE;
    int m_nOutstanding = 0;  // headers handed to the device and not yet back (capture thread)

    // Audio client.
    IMMDeviceEnumerator* m_pEnumerator = nullptr;
    IMMDevice* m_pDevice = nullptr;
    IAudioClient* m_pAudioClient = nullptr;
    IAudioCaptureClient* m_pCaptureClient = nullptr;
    WAVEFORMATEX* m_pDeviceFormat = nullptr;
    WAVEFORMATEX m_usedFormat{};  // the format the client was initialised with
    REFERENCE_TIME m_hnsBufferDuration = 0;
    UINT32 m_nBufferFrames = 0;
    std::vector<BYTE> m_accum;
    std::vector<BYTE> m_converted;
    UINT m_nAccumCapacity = 0;
    UINT m_nAccumBytes = 0;
    std::atomic<bool> m_bStopRequest{false};
    HANDLE m_hWorker = nullptr;
    HANDLE m_hWake = nullptr;  // wakes the worker: sound arrived (the client's event), stop, resume, flush
    HANDLE m_hFlushed = nullptr;  // set once a flush was delivered
    std::atomic<bool> m_bFlushRequest{false};
    std::atomic<std::thread::id> m_workerId{};
    BOOL m_bResample = FALSE;
    CReSampleLib m_resampler;
    std::mutex m_releaseLock;  // one release at a time
    std::mutex m_controlLock;  // the client's Start/Stop between pause, resume and release
    std::atomic<bool> m_bCaptureActive{false};
    std::atomic<UINT> m_nSession{0};
};
