// The capture thread: the wave-API path (buffers returned to this thread's
// message loop) and the audio-client path (a worker woken by the capture
// client as sound arrives).
#include "engine/SoundIn.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/monitorpace.h"
#include "platform/audio/waveloss.h"
#include "platform/sync.h"

void CSoundIn::DeviceError(ErrorKind kind, HRESULT hr) {
    m_lastError = ErrorReport(kind);
    m_lastError.systemError = static_cast<unsigned long>(hr);
}

CSoundIn::CSoundIn() {
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, L"TOQ_SoundIn_StopEnd");
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hFlushed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetFormat(44100, 16, 1);
    for (auto& h : m_hdr) h = WAVEHDR{};
    ON_THREAD_MESSAGE(MM_WIM_DATA, &CSoundIn::OnWimData);
    ON_THREAD_MESSAGE(MM_WIM_CLOSE, &CSoundIn::OnWimClose);
    ON_THREAD_MESSAGE(WM_SOUNDIN_CLOSE_IF_IDLE, &CSoundIn::OnCloseIfIdle);
    ON_THREAD_MESSAGE(WM_SOUNDIN_WORKER_ENDED, &CSoundIn::OnWorkerEnded);
    ON_THREAD_MESSAGE(WM_SOUNDIN_FLUSHED, &CSoundIn::OnFlushed);
    CreateThread();
}

CSoundIn::~CSoundIn() {
    Shutdown();
    SafeRelease(&m_pEnumerator);
    if (m_pDeviceFormat) CoTaskMemFree(m_pDeviceFormat);
    if (m_hWake) CloseHandle(m_hWake);
    if (m_hFlushed) CloseHandle(m_hFlushed);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

BOOL CSoundIn::InitInstance() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return TRUE;
}

int CSoundIn::ExitInstance() {
    CoUninitialize();
    return CWinThread::ExitInstance();
}

void CSoundIn::SetCallback(SOUNDDATAPROC pfnCallback, void* pUser) {
    m_pfnCallback = pfnCallback;
    m_pCallbackUser = pUser;
}

void CSoundIn::SetFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    m_wfx = PcmWaveFormat(static_cast<DWORD>(nSampleRate), static_cast<WORD>(nBitsPerSample),
                          static_cast<WORD>(nChannels));
    m_nBufferBytes = m_wfx.nAvgBytesPerSec / 5;
}

void CSoundIn::SetDevice(UINT uDeviceId, int nDeviceCount) {
    m_uDeviceId = uDeviceId;
    m_nDeviceCount = nDeviceCount;
}

void CSoundIn::SetEndpoint(BOOL bLoopback, int nEndpointIndex) {
    m_bLoopback = bLoopback;
    m_nEndpointIndex = nEndpointIndex;
}

BOOL CSoundIn::EnableCoreAudio() {
    m_bCoreAudio = TRUE;
    SafeRelease(&m_pEnumerator);
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&m_pEnumerator));
    return SUCCEEDED(hr) && m_pEnumerator ? TRUE : FALSE;
}

BOOL CSoundIn::Start() {
    if (m_bRecording || !m_pfnCallback || !m_pCallbackUser || m_nThreadID == 0) return FALSE;
    ResetEvent(m_hStopEvent);
    m_bStopping = false;
    m_bPaused = false;
    m_bLost = false;
    m_lastError = ErrorReport{};
    if (!(m_bCoreAudio ? StartCoreAudio() : StartWaveIn())) return FALSE;
    // A device opens prompt.
    if (m_bRelaxedPace) ApplyPace();
    return TRUE;
}

void CSoundIn::SetRelaxedPace(BOOL bRelaxed) {
    if (m_bRelaxedPace == bRelaxed) return;
    m_bRelaxedPace = bRelaxed;
    if (m_bRecording) ApplyPace();
}

// A device that refuses keeps its pace: a prompt one costs only wake-ups,
// and one that failed is lost anyway (its next delivery says so).
void CSoundIn::ApplyPace() {
    const bool relaxed = m_bRelaxedPace != FALSE;
    if (m_bCoreAudio) {
        std::lock_guard<std::mutex> lk(m_controlLock);
        if (!m_bCaptureActive || !m_pAudioClient) return;
        vraudio::SetLoopbackRelaxed(m_pAudioClient, relaxed);
        return;
    }
    if (HWAVEIN h = m_hWaveIn) vraudio::SetWaveInRelaxed(h, relaxed, nullptr);
}

BOOL CSoundIn::Stop() {
    if (!m_bRecording) return TRUE;
    if (m_bCoreAudio) {
        // From the worker's own callback: ask it to end; it reports its end
        // to this thread's loop, which releases the capture.
        if (OnWorkerThread()) {
            m_bStopRequest = true;
            SetEvent(m_hWake);
            return TRUE;
        }
        return ReleaseCapture(m_nSession);
    }
    return StopWaveIn();
}

BOOL CSoundIn::Pause() {
    if (!m_bRecording || m_bPaused) return TRUE;
    if (m_bCoreAudio) {
        std::lock_guard<std::mutex> lk(m_controlLock);
        if (!m_bCaptureActive || !m_pAudioClient) return TRUE;
        // The worker takes no more packets from here on.
        m_bPaused = true;
        if (FAILED(m_pAudioClient->Stop())) {
            m_bPaused = false;
            return FALSE;
        }
        return TRUE;
    }
    HWAVEIN h = m_hWaveIn;
    if (!h || m_bStopping) return TRUE;
    m_bPaused = true;
    Sleep(10);
    // The partly filled buffer comes back and is delivered.
    if (waveInStop(h) != MMSYSERR_NOERROR) {
        m_bPaused = false;
        return FALSE;
    }
    return TRUE;
}

BOOL CSoundIn::Resume() {
    if (!m_bRecording || !m_bPaused) return TRUE;
    if (m_bCoreAudio) {
        std::lock_guard<std::mutex> lk(m_controlLock);
        if (!m_bCaptureActive || !m_pAudioClient) return TRUE;
        if (FAILED(m_pAudioClient->Start())) return FALSE;
        m_bPaused = false;
        SetEvent(m_hWake);
        return TRUE;
    }
    HWAVEIN h = m_hWaveIn;
    if (!h) return TRUE;
    if (waveInStart(h) != MMSYSERR_NOERROR) return FALSE;
    m_bPaused = false;
    return TRUE;
}

BOOL CSoundIn::Flush() {
    if (!m_bRecording || m_bPaused || m_bStopping) return TRUE;
    ResetEvent(m_hFlushed);
    if (m_bCoreAudio) {
        if (!m_bCaptureActive) return TRUE;
        m_bFlushRequest = true;
        SetEvent(m_hWake);
    } else {
        HWAVEIN h = m_hWaveIn;
        if (!h) return TRUE;
        // The buffer being filled comes back with what it holds; the
        // capture thread delivers it before the message posted after it.
        if (waveInStop(h) != MMSYSERR_NOERROR || waveInStart(h) != MMSYSERR_NOERROR) return FALSE;
        ::PostThreadMessage(m_nThreadID, WM_SOUNDIN_FLUSHED, 0, 0);
    }
    return WaitForSingleObject(m_hFlushed, 1000) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

LRESULT CSoundIn::OnFlushed(WPARAM, LPARAM) {
    SetEvent(m_hFlushed);
    return 0;
}

void CSoundIn::Shutdown() {
    if (m_bCaptureActive) ReleaseCapture(m_nSession);
    StopAndJoin();
    // The capture thread is gone: a wave device it had not closed yet is
    // closed here, and nothing calls back any more.
    std::lock_guard<std::mutex> lk(m_waveLock);
    if (HWAVEIN h = m_hWaveIn.exchange(nullptr)) {
        waveInReset(h);
        for (auto& hdr : m_hdr)
            if (hdr.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(h, &hdr, sizeof(WAVEHDR));
        waveInClose(h);
        FreeWaveBuffers();
        SetEvent(m_hStopEvent);
    }
    m_nOutstanding = 0;
    m_bRecording = false;
    m_bPaused = false;
}

// ---------------------------------------------------------------------
// Wave API

BOOL CSoundIn::StartWaveIn() {
    const UINT device = m_nDeviceCount <= 1 ? WAVE_MAPPER : m_uDeviceId;
    const UINT align = m_wfx.nBlockAlign ? m_wfx.nBlockAlign : 1;
    const UINT bytes = std::max(m_nBufferBytes / align * align, align);
    HWAVEIN h = nullptr;
    if (waveInOpen(&h, device, &m_wfx, static_cast<DWORD_PTR>(m_nThreadID), 0, CALLBACK_THREAD) !=
            MMSYSERR_NOERROR ||
        !h)
        return FALSE;

    std::lock_guard<std::mutex> lk(m_waveLock);
    m_hWaveIn = h;
    m_llWaveReceived = m_llWaveDropped = 0;
    m_nOutstanding = 0;
    m_bHeadersReady = FALSE;
    for (int i = 0; i < kWaveBuffers; ++i) {
        m_waveBuf[i].assign(bytes, 0);
        m_hdr[i] = WAVEHDR{};
        m_hdr[i].lpData = reinterpret_cast<LPSTR>(m_waveBuf[i].data());
        m_hdr[i].dwBufferLength = bytes;
        if (waveInPrepareHeader(h, &m_hdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(h, &m_hdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            AbandonWaveIn(h);
            return FALSE;
        }
        ++m_nOutstanding;
    }
    m_bHeadersReady = TRUE;
    m_bRecording = true;
    if (waveInStart(h) != MMSYSERR_NOERROR) {
        m_bRecording = false;
        AbandonWaveIn(h);
        return FALSE;
    }
    return TRUE;
}

// Under m_waveLock.  Messages the device posts meanwhile name a handle that
// is no longer ours and are ignored.
void CSoundIn::AbandonWaveIn(HWAVEIN h) {
    m_hWaveIn = nullptr;
    waveInReset(h);
    for (auto& hdr : m_hdr)
        if (hdr.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(h, &hdr, sizeof(WAVEHDR));
    waveInClose(h);
    FreeWaveBuffers();
    m_nOutstanding = 0;
}

void CSoundIn::FreeWaveBuffers() {
    for (int i = 0; i < kWaveBuffers; ++i) {
        std::vector<BYTE>().swap(m_waveBuf[i]);
        m_hdr[i] = WAVEHDR{};
    }
    m_bHeadersReady = FALSE;
}

BOOL CSoundIn::StopWaveIn() {
    HWAVEIN h = nullptr;
    MMRESULT r;
    {
        std::lock_guard<std::mutex> lk(m_waveLock);
        h = m_hWaveIn;
        if (!h || m_bStopping) return TRUE;  // closing already
        m_bStopping = true;
        // Every queued buffer comes back; the last one to come back closes
        // the device (OnWimData).
        r = waveInReset(h);
    }
    // When no buffer is out at all, nothing would come back to close it.
    ::PostThreadMessage(m_nThreadID, WM_SOUNDIN_CLOSE_IF_IDLE, reinterpret_cast<WPARAM>(h), 0);
    return r == MMSYSERR_NOERROR ? TRUE : FALSE;
}

LRESULT CSoundIn::OnWimData(WPARAM wParam, LPARAM lParam) {
    const auto h = reinterpret_cast<HWAVEIN>(wParam);
    auto* hdr = reinterpret_cast<WAVEHDR*>(lParam);
    if (!m_bRecording || !h || h != m_hWaveIn.load()) return 0;
    if (hdr < m_hdr || hdr >= m_hdr + kWaveBuffers) return 0;
    {
        std::lock_guard<std::mutex> lk(m_waveLock);
        --m_nOutstanding;
    }
    const bool unprepared = waveInUnprepareHeader(h, hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    // A buffer that cannot be unprepared is lost; capture goes on with the
    // others.
    if (unprepared && hdr->dwBytesRecorded > 0) {
        DWORD n = hdr->dwBytesRecorded;
        m_pfnCallback(reinterpret_cast<BYTE*>(hdr->lpData), &n, m_pCallbackUser);
    }
    // What the device dropped right after this buffer's sound, while no
    // buffer was queued (this thread was held up), counts as lost before
    // the next buffer's.
    m_llWaveReceived += hdr->dwBytesRecorded;
    uint64_t dropped = 0;
    if (vraudio::TakeWaveInDroppedBytes(h, m_llWaveReceived, &dropped) == MMSYSERR_NOERROR && dropped > 0) {
        // In whole frames, counted over every drop so far (a drop need
        // not end on a frame's edge).
        const UINT align = m_wfx.nBlockAlign ? m_wfx.nBlockAlign : 1;
        const UINT64 before = m_llWaveDropped / align;
        m_llWaveDropped += dropped;
        m_llLostFrames.fetch_add(m_llWaveDropped / align - before, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lk(m_waveLock);
    if (h != m_hWaveIn.load()) return 0;
    if (unprepared && !m_bStopping) {
        hdr->dwFlags = 0;
        hdr->dwBytesRecorded = 0;
        if (waveInPrepareHeader(h, hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
            waveInAddBuffer(h, hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
            ++m_nOutstanding;
        } else if (!m_bPaused) {
            // The device refuses buffers: it is gone (the driver hands back
            // every queued buffer then).  Closed as by a stop once the last
            // one is back.
            m_bLost = true;
            m_bStopping = true;
        }
    }
    if (m_bStopping && m_nOutstanding <= 0) CloseWaveIn();
    return 0;
}

LRESULT CSoundIn::OnCloseIfIdle(WPARAM wParam, LPARAM) {
    std::lock_guard<std::mutex> lk(m_waveLock);
    const auto h = reinterpret_cast<HWAVEIN>(wParam);
    if (m_bStopping && h && h == m_hWaveIn.load() && m_nOutstanding <= 0) CloseWaveIn();
    return 0;
}

// Capture thread, under m_waveLock, with no buffer left in the device.
void CSoundIn::CloseWaveIn() {
    HWAVEIN h = m_hWaveIn;
    if (!h) return;
    for (auto& hdr : m_hdr) {
        if (!(hdr.dwFlags & WHDR_PREPARED)) continue;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (waveInUnprepareHeader(h, &hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) break;
            Sleep(10);
        }
    }
    m_hClosingWaveIn = h;
    MMRESULT r = waveInClose(h);
    if (r == WAVERR_STILLPLAYING) {
        // A buffer the device still holds: take it back and close again.
        waveInReset(h);
        r = waveInClose(h);
    }
    m_hWaveIn = nullptr;
    m_nOutstanding = 0;
    FreeWaveBuffers();
    if (r != MMSYSERR_NOERROR) {
        // No MM_WIM_CLOSE will come: the capture has ended all the same.
        m_hClosingWaveIn = nullptr;
        m_bPaused = false;
        m_bRecording = false;
        SetEvent(m_hStopEvent);
    }
}

LRESULT CSoundIn::OnWimClose(WPARAM wParam, LPARAM) {
    const auto h = reinterpret_cast<HWAVEIN>(wParam);
    HWAVEIN expected = h;
    if (!h || !m_hClosingWaveIn.compare_exchange_strong(expected, nullptr)) return 0;
    m_bPaused = false;
    m_bRecording = false;
    SetEvent(m_hStopEvent);
    return 0;
}

// ---------------------------------------------------------------------
// Audio client

bool CSoundIn::OnWorkerThread() const { return m_workerId.load() == std::this_thread::get_id(); }

void CSoundIn::ReleaseInterfaces() {
    SafeRelease(&m_pCaptureClient);
    SafeRelease(&m_pAudioClient);
    SafeRelease(&m_pDevice);
}

// The endpoint: the default playback endpoint for a loopback, else the
// chosen capture endpoint.  Null (with the error noted) when there is none.
IMMDevice* CSoundIn::OpenEndpoint() {
    IMMDevice* device = nullptr;
    if (m_bLoopback) {
        const HRESULT hr = m_pEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
        if (FAILED(hr) || !device) {
            DeviceError(ErrorKind::NoRecordingDevice, FAILED(hr) ? hr : E_FAIL);
            return nullptr;
        }
        return device;
    }
    IMMDeviceCollection* items = nullptr;
    if (FAILED(m_pEnumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, &items)) ||
        !items)
        return nullptr;
    // An index outside the list (none chosen, or a device gone since it
    // was chosen) takes the default capture device.
    UINT count = 0;
    HRESULT hr = items->GetCount(&count);
    if (SUCCEEDED(hr) && m_nEndpointIndex >= 0 && static_cast<UINT>(m_nEndpointIndex) < count)
        hr = items->Item(static_cast<UINT>(m_nEndpointIndex), &device);
    else
        hr = m_pEnumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device);
    items->Release();
    if (FAILED(hr) || !device) {
        DeviceError(ErrorKind::NoCaptureEndpoint, FAILED(hr) ? hr : E_FAIL);
        return nullptr;
    }
    return device;
}

// The format: ours, or the endpoint's closest one, converted to ours.
// Under m_controlLock; false (interfaces released) when refused.
bool CSoundIn::ChooseCaptureFormat() {
    if (m_pDeviceFormat) {
        CoTaskMemFree(m_pDeviceFormat);
        m_pDeviceFormat = nullptr;
    }
    WAVEFORMATEX* closest = nullptr;
    const HRESULT hr = m_pAudioClient->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &m_wfx, &closest);
    if (hr == S_OK) {
        m_bResample = FALSE;
        if (closest) CoTaskMemFree(closest);
        m_usedFormat = m_wfx;
        return true;
    }
    if (hr == S_FALSE && closest) {
        m_bResample = TRUE;
        m_pDeviceFormat = closest;
        // The proposed format as plain integer PCM with its own rate,
        // channels, width and block values.
        m_usedFormat = *closest;
        m_usedFormat.wFormatTag = WAVE_FORMAT_PCM;
        m_usedFormat.cbSize = 0;
        return true;
    }
    // Refused, or an answer that gives nothing to go on.
    if (closest) CoTaskMemFree(closest);
    ReleaseInterfaces();
    return false;
}

// The shared buffer, the gathering buffer and the converter for it.
// Under m_controlLock, after Initialize; false (interfaces released) when
// one cannot be had.
bool CSoundIn::PrepareCaptureBuffers() {
    UINT32 frames = 0;
    const UINT frameBytes = static_cast<UINT>(m_usedFormat.nChannels) * m_usedFormat.wBitsPerSample / 8;
    if (FAILED(m_pAudioClient->GetBufferSize(&frames)) || frames == 0 || frameBytes == 0 ||
        m_usedFormat.nSamplesPerSec == 0) {
        ReleaseInterfaces();
        return false;
    }
    m_nBufferFrames = frames;
    m_nAccumCapacity = frames * frameBytes;
    m_nAccumBytes = 0;
    m_accum.assign(m_nAccumCapacity, 0);
    std::vector<BYTE>().swap(m_converted);
    if (m_bResample) {
        int out = 0;
        if (!m_resampler.Open(static_cast<int>(m_usedFormat.nSamplesPerSec), m_usedFormat.wBitsPerSample,
                              m_usedFormat.nChannels, static_cast<int>(m_wfx.nSamplesPerSec), m_wfx.wBitsPerSample,
                              m_wfx.nChannels, static_cast<int>(m_nAccumCapacity), &out, m_bFastResample != 0) ||
            out <= 0) {
            ReleaseInterfaces();
            return false;
        }
        m_converted.assign(static_cast<size_t>(out), 0);
    }
    m_hnsBufferDuration = static_cast<REFERENCE_TIME>(frames) * 10000000 / m_usedFormat.nSamplesPerSec;
    return true;
}

// The capture client, the stream and the worker that reads it.  Under
// m_controlLock; false (everything released) when one does not start.
bool CSoundIn::RunCaptureClient() {
    // A wake left over from the last capture goes; the first sound's stays.
    ResetEvent(m_hWake);
    if (FAILED(m_pAudioClient->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&m_pCaptureClient))) ||
        !m_pCaptureClient || FAILED(m_pAudioClient->Start())) {
        ReleaseInterfaces();
        if (m_bResample) m_resampler.Close();
        return false;
    }
    const UINT session = ++m_nSession;
    m_bCaptureActive = true;
    m_bRecording = true;
    m_hWorker = StartWorkerThread([this, session] { WorkerLoop(session); }, THREAD_PRIORITY_ABOVE_NORMAL);
    if (!m_hWorker) {
        m_pAudioClient->Stop();
        ReleaseInterfaces();
        if (m_bResample) m_resampler.Close();
        m_bCaptureActive = false;
        m_bRecording = false;
        return false;
    }
    return true;
}

BOOL CSoundIn::StartCoreAudio() {
    m_hnsBufferDuration = 0;
    m_bStopRequest = false;
    m_hWorker = nullptr;
    if (!m_pEnumerator) return FALSE;
    IMMDevice* device = OpenEndpoint();
    if (!device) return FALSE;

    std::unique_lock<std::mutex> control(m_controlLock);
    m_pDevice = device;
    HRESULT hr = m_pDevice->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_pAudioClient));
    if (FAILED(hr) || !m_pAudioClient) {
        m_pAudioClient = nullptr;
        SafeRelease(&m_pDevice);
        control.unlock();
        if (hr == AUDCLNT_E_DEVICE_INVALIDATED) DeviceError(ErrorKind::CaptureConnectFailed, hr);
        return FALSE;
    }
    if (!ChooseCaptureFormat()) return FALSE;

    // The client wakes the worker (m_hWake) once a whole buffer of sound
    // waits.
    const DWORD flags = (m_bLoopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : AUDCLNT_STREAMFLAGS_CROSSPROCESS) |
                        AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    hr = m_pAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &m_usedFormat, nullptr);
    if (SUCCEEDED(hr)) hr = m_pAudioClient->SetEventHandle(m_hWake);
    if (FAILED(hr)) {
        ReleaseInterfaces();
        control.unlock();
        if (hr == AUDCLNT_E_DEVICE_IN_USE) DeviceError(ErrorKind::CaptureExclusiveInUse, hr);
        return FALSE;
    }
    if (!PrepareCaptureBuffers()) return FALSE;
    return RunCaptureClient() ? TRUE : FALSE;
}

void CSoundIn::WorkerLoop(UINT session) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_workerId = std::this_thread::get_id();
    // Woken as sound arrives and for a stop, flush or resume; the timeout
    // is only a safety net, so that a lost wake costs at most that delay
    // (the client queues seconds of sound meanwhile).
    const DWORD safetyNet = static_cast<DWORD>(std::max<REFERENCE_TIME>(1, m_hnsBufferDuration / 10000 * 2));
    bool finalDelivered = false;
    bool deliveryFailed = false;
    bool failed = false;
    // The device position that follows the last packet: a discontinuity's
    // gap to it is what the server dropped.
    bool havePosition = false;
    UINT64 nextPosition = 0;
    while (!failed && !finalDelivered && !m_bStopRequest) {
        WaitForSingleObject(m_hWake, safetyNet);
        if (m_bStopRequest) break;
        if (m_bPaused) continue;  // holds still until resumed or stopped
        UINT32 next = 0;
        if (FAILED(m_pCaptureClient->GetNextPacketSize(&next))) {
            failed = true;
            break;
        }
        while (next > 0) {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            UINT64 position = 0;
            const HRESULT hr = m_pCaptureClient->GetBuffer(&data, &frames, &flags, &position, nullptr);
            if (FAILED(hr)) {
                failed = true;
                break;
            }
            if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
            if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) && havePosition && position > nextPosition)
                CountDeviceLoss(position - nextPosition);
            havePosition = true;
            nextPosition = position + frames;
            if (flags & AUDCLNT_BUFFERFLAGS_SILENT) data = nullptr;  // silence, keeping the timing
            const bool stopNow = m_bStopRequest;
            const BOOL ok = HandlePacket(data, frames, stopNow ? TRUE : FALSE);
            m_pCaptureClient->ReleaseBuffer(frames);
            if (!ok) {
                failed = deliveryFailed = true;
                break;
            }
            if (stopNow) {
                finalDelivered = true;
                break;
            }
            if (m_bStopRequest || m_bPaused) break;
            if (FAILED(m_pCaptureClient->GetNextPacketSize(&next))) {
                failed = true;
                break;
            }
        }
        // A flush: the partly filled buffer goes out now.
        if (!failed && m_bFlushRequest.exchange(false)) {
            if (!DeliverAccum(false)) {
                failed = deliveryFailed = true;
                break;
            }
            SetEvent(m_hFlushed);
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_controlLock);
        m_pAudioClient->Stop();
    }
    // A loop ended by the device rather than by a stop: the capture is lost.
    if (failed && !m_bStopRequest) m_bLost = true;
    // What the accumulation buffer still holds goes out.
    if (!finalDelivered && !deliveryFailed) HandlePacket(nullptr, 0, TRUE);
    CoUninitialize();
    // The capture thread releases the capture (unless a stop does it first).
    ::PostThreadMessage(m_nThreadID, WM_SOUNDIN_WORKER_ENDED, static_cast<WPARAM>(session), 0);
}

void CSoundIn::CountDeviceLoss(UINT64 nDeviceFrames) {
    // In frames of the format delivered.
    const UINT64 from = m_usedFormat.nSamplesPerSec, to = m_wfx.nSamplesPerSec;
    const UINT64 frames = m_bResample && from > 0 ? nDeviceFrames * to / from : nDeviceFrames;
    m_llLostFrames.fetch_add(frames, std::memory_order_relaxed);
}

BOOL CSoundIn::HandlePacket(const BYTE* pData, UINT32 nFrames, BOOL bFinal) {
    const UINT frameBytes = static_cast<UINT>(m_usedFormat.nChannels) * m_usedFormat.wBitsPerSample / 8;
    if (m_nAccumCapacity == 0 || frameBytes == 0) return FALSE;
    const BYTE silence = m_usedFormat.wBitsPerSample == 8 ? 0x80 : 0;
    size_t n = static_cast<size_t>(nFrames) * frameBytes;
    while (n > 0) {
        const size_t fit = std::min<size_t>(n, m_nAccumCapacity - m_nAccumBytes);
        if (pData) {
            std::memcpy(m_accum.data() + m_nAccumBytes, pData, fit);
            pData += fit;
        } else {
            std::memset(m_accum.data() + m_nAccumBytes, silence, fit);
        }
        m_nAccumBytes += static_cast<UINT>(fit);
        n -= fit;
        if (m_nAccumBytes == m_nAccumCapacity) {
            const bool last = bFinal && n == 0;
            if (!DeliverAccum(last)) return FALSE;
            if (last) return TRUE;
        }
    }
    // At the end the rest goes out too, also the part of a packet that did
    // not fit into the buffer just delivered.
    if (bFinal) return DeliverAccum(true);
    return TRUE;
}

BOOL CSoundIn::DeliverAccum(bool bLast) {
    const UINT held = m_nAccumBytes;
    m_nAccumBytes = 0;
    if (m_bResample) {
        if (held == 0 && !bLast) return TRUE;
        const int out = m_resampler.Process(m_accum.data(), m_converted.data(), static_cast<int>(held), bLast);
        if (out < 0) return FALSE;
        if (out > 0) {
            DWORD n = static_cast<DWORD>(out);
            m_pfnCallback(m_converted.data(), &n, m_pCallbackUser);
        }
        return TRUE;
    }
    if (held > 0) {
        DWORD n = held;
        m_pfnCallback(m_accum.data(), &n, m_pCallbackUser);
    }
    return TRUE;
}

BOOL CSoundIn::ReleaseCapture(UINT session) {
    if (OnWorkerThread()) {
        // Never from the worker itself: it ends its loop and reports.
        m_bStopRequest = true;
        SetEvent(m_hWake);
        return TRUE;
    }
    std::lock_guard<std::mutex> lk(m_releaseLock);
    if (!m_bCaptureActive || session != m_nSession.load()) return TRUE;
    m_bStopRequest = true;
    SetEvent(m_hWake);
    if (m_hWorker) {
        // Joined, however long the last delivery takes: the interfaces it
        // uses are released only after it has ended.
        JoinThreadHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    m_workerId = std::thread::id();
    {
        std::lock_guard<std::mutex> control(m_controlLock);
        ReleaseInterfaces();
    }
    if (m_bResample) m_resampler.Close();
    m_nAccumBytes = 0;
    m_bCaptureActive = false;
    m_bPaused = false;
    m_bRecording = false;
    SetEvent(m_hStopEvent);
    return TRUE;
}

LRESULT CSoundIn::OnWorkerEnded(WPARAM wParam, LPARAM) {
    ReleaseCapture(static_cast<UINT>(wParam));
    return 0;
}
