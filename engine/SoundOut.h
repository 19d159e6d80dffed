// The playback thread: plays PCM that it pulls, buffer by buffer, from a
// SOUNDDATAPROC.
//
// Two paths:
//  - the wave API (waveOut) on the wave mapper with five buffers of a fifth
//    of a second, whose completion messages arrive on this thread's message
//    loop; a format the device rejects is converted to 48 kHz 16-bit stereo;
//  - the audio client in shared mode on the default playback endpoint
//    (after EnableCoreAudio), filled by a worker every half buffer; a format
//    the endpoint cannot take is converted to the endpoint's format.
//
// The engine holds one CSoundOut by value and drives it from the
// user-interface thread.  The contract the engine relies on:
//  - Start() returns FALSE while a device is open, without callback or user
//    pointer and whenever no device could be started (nothing is left open
//    then).  Start fills the first buffers through the callback on the
//    calling thread.
//  - The callback runs on the playback thread (or the render worker), one
//    call at a time; it may call StopFeeding() when its source ran out.  What
//    was queued then plays to its end before the device closes.
//  - Stop() ends playback at once (also while paused or playing out the
//    last buffers); TRUE when nothing is open.
//  - Pause() and Resume() return FALSE when the device refuses; with no
//    device open they have nothing to do and return TRUE.
//  - IsClosed() turns TRUE once the device has closed after the last
//    buffer played (or at once when the source delivered nothing, or after
//    Stop).
//  - The stop event (auto-reset) is set when the device has closed; the
//    engine waits for it at most 2000 ms after Stop().
//  - Shutdown() stops a running device and ends the thread and any worker
//    (joined); afterwards no callback runs.  Idempotent; the destructor
//    calls it.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/ReSampleLib.h"
#include "engine/SoundDataProc.h"
#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"
#include "platform/errorreport.h"
#include "platform/thread.h"

// Posted by the render worker to the playback thread when the data ran out
// and the device played everything (wParam: the playback it served).
#define WM_SOUNDOUT_DRAINED (WM_USER + 15)

class CSoundOut : public CWinThread {
public:
    static constexpr int kWaveBuffers = 5;
    static constexpr REFERENCE_TIME kBufferDuration = 2000000;  // 200 ms

    CSoundOut();
    ~CSoundOut() override;

    void SetCallback(SOUNDDATAPROC pfnCallback, void* pUser);
    // PCM; block align = channels x bits / 8; buffers of a fifth of a second.
    void SetFormat(int nSampleRate, int nBitsPerSample, int nChannels);
    // Takes the audio-client path from now on, on the default playback
    // endpoint of this moment; TRUE when it was found.
    BOOL EnableCoreAudio();

    BOOL Start();
    // Why the last Start() that failed could not open the wave device
    // (ErrorKind::None when it says nothing); the caller shows it.
    const ErrorReport& LastError() const { return m_startError; }
    // Moves the device errors met while playing (pausing, resuming,
    // queueing, returning and closing buffers) into *pOut, oldest first.
    // Any thread.
    void TakeErrors(std::vector<ErrorReport>* pOut);
    BOOL Stop();
    BOOL Pause();
    BOOL Resume();
    // The source ran out: returned buffers are no longer refilled.
    void StopFeeding();
    BOOL IsClosed() const { return m_bClosed.load() ? TRUE : FALSE; }
    void Shutdown();

    HANDLE GetStopEvent() const { return m_hStopEvent; }
    BOOL IsCoreAudio() const { return m_bCoreAudio; }
    BOOL IsPaused() const { return m_bPaused.load() ? TRUE : FALSE; }
    // The device plays another format than the source's (conversion).
    BOOL IsResampling() const { return m_bResample; }
    // The format the device was opened with (wave API, last start).
    const WAVEFORMATEXTENSIBLE& GetOpenedFormat() const { return m_openedFormat; }

    // The speaker mask for a channel count (1..8; 0 for any other).
    static DWORD ChannelMask(int nChannels);
    // The wave-API format for a source format: WAVE_FORMAT_EXTENSIBLE when
    // the source has more than 44100 Hz, more than 2 channels or more than
    // 16 bits, else the plain format.  TRUE when extensible.
    static BOOL MakeWaveOutFormat(const WAVEFORMATEX& src, WAVEFORMATEXTENSIBLE* out);

    WAVEFORMATEX m_wfx;
    UINT m_nBufferBytes = 0;

protected:
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    enum : UINT { WM_SOUNDOUT_CLOSE_IF_IDLE = WM_USER + 22 };

    // ---- wave API
    BOOL StartWaveOut();
    BOOL StopWaveOut();
    // Fills pBuf with up to *pnBytes (in: room, out: bytes); converted when
    // the device plays another format.  bFeed: the source may be asked.
    void FillBuffer(BYTE* pBuf, UINT* pnBytes, bool bFeed);
    // Queues buffer i with n bytes; the number queued before it.
    int AddOutputBufferToQueue(int i, UINT nBytes);
    LRESULT OnWomDone(WPARAM wParam, LPARAM lParam);
    void RefillReturned(HWAVEOUT h, WAVEHDR* hdr);
    LRESULT OnWomClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnCloseIfIdle(WPARAM wParam, LPARAM lParam);
    void CloseWaveOut();
    void FreeWaveBuffers();
    // Notes an open failure of the wave device as the start's error.
    void OpenError(ErrorKind kind, MMRESULT r, long rate, long bits, long channels);
    // waveOutPause / waveOutRestart on the open device (nothing to do when
    // none is open); m_bPaused follows a success.
    BOOL SetWaveOutPaused(bool bPause);
    // Notes a device call's error for TakeErrors; under m_waveLock.
    void DeferWaveError(MMRESULT r, DeviceCall call);

    // ---- audio client
    BOOL StartCoreAudio();
    bool ChooseRenderFormat();
    bool PrepareRenderBuffers(UINT32 nFrames);
    bool PrimeRenderBuffer(UINT32 nFrames, bool* pbCarried);
    bool RunRenderClient();
    BOOL FillRenderBuffer(UINT32 nFrames, BYTE* pData, DWORD* pdwFlags);
    void RenderLoop(UINT session);
    BOOL ReleaseRender(BOOL bDrained);
    void ReleaseClients();
    LRESULT OnRenderDrained(WPARAM wParam, LPARAM lParam);
    // Reads one source block through the callback and converts it behind
    // the bytes already waiting.
    void ConvertOneBlock();

    SOUNDDATAPROC m_pfnCallback = nullptr;
    void* m_pCallbackUser = nullptr;
    HANDLE m_hStopEvent = nullptr;
    BOOL m_bCoreAudio = FALSE;

    std::atomic<bool> m_bRunning{false};     // refilled from the source
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bClosed{false};
    std::atomic<bool> m_bDeviceOpen{false};  // started and not closed yet
    std::atomic<bool> m_bStopping{false};    // Stop asked (wave API)

    // Wave API.  m_waveLock makes "stop and reset" exclusive with
    // "refill and requeue a returned buffer".
    std::mutex m_waveLock;
    std::atomic<HWAVEOUT> m_hWaveOut{nullptr};
    std::atomic<HWAVEOUT> m_hClosingWaveOut{nullptr};
    WAVEHDR m_hdr[kWaveBuffers];
    std::vector<BYTE> m_waveBuf[kWaveBuffers];
    int m_nQueued = 0;
    std::vector<ErrorReport> m_deferredErrors;  // under m_waveLock
    ErrorReport m_startError;
    WAVEFORMATEXTENSIBLE m_openedFormat{};

    // Conversion (both paths).
    BOOL m_bResample = FALSE;
    CReSampleLib m_resampler;
    std::vector<BYTE> m_source;     // one source block read through the callback
    std::vector<BYTE> m_converted;  // converted (or, audio client, source) bytes waiting to be played
    UINT m_nSourceBlock = 0;
    UINT m_nConvertedCapacity = 0;
    UINT m_nConvertedBytes = 0;
    UINT m_nDeviceFrameBytes = 0;
    int m_nDeviceBits = 16;

    // Audio client.
    IMMDevice* m_pDevice = nullptr;
    IAudioClient* m_pAudioClient = nullptr;
    IAudioRenderClient* m_pRenderClient = nullptr;
    WAVEFORMATEX* m_pDeviceFormat = nullptr;
    WAVEFORMATEXTENSIBLE m_renderFormat{};
    REFERENCE_TIME m_hnsBufferDuration = 0;
    UINT32 m_nBufferFrames = 0;
    std::atomic<bool> m_bStopRequest{false};
    HANDLE m_hWorker = nullptr;
    HANDLE m_hWake = nullptr;
    std::atomic<bool> m_bRenderActive{false};
    std::atomic<UINT> m_nSession{0};
    std::mutex m_releaseLock;
    std::mutex m_controlLock;
};
