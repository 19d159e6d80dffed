// The playback thread: the wave-API path (buffers refilled as they come back
// to this thread's message loop) and the audio-client path (a worker
// topping the shared buffer up every half buffer).
#include "engine/SoundOut.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/backend.h"
#include "platform/sync.h"

// The stop event is auto-reset and starts unset, so each wait on it is satisfied by one close
// only; the wake event is also auto-reset, so one SetEvent releases one wait of the worker.
CSoundOut::CSoundOut() {
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, L"QELM_SoundOut_StopEnd");
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // With this default of 48 kHz, 16 bits and one channel, a frame is 2 bytes and a buffer is
    // 96000 / 5 = 19200 bytes.
    SetFormat(48000, 16, 1);
    for (auto& h : m_hdr) h = WAVEHDR{};
    ON_THREAD_MESSAGE(MM_WOM_DONE, &CSoundOut::OnWomDone);
    ON_THREAD_MESSAGE(MM_WOM_CLOSE, &CSoundOut::OnWomClose);
    ON_THREAD_MESSAGE(WM_SOUNDOUT_DRAINED, &CSoundOut::OnRenderDrained);
    ON_THREAD_MESSAGE(WM_SOUNDOUT_CLOSE_IF_IDLE, &CSoundOut::OnCloseIfIdle);
    // The thread is created last, once the events and the handlers for MM_WOM_DONE, MM_WOM_CLOSE
    // and our own two messages exist.
    CreateThread();
}

// Shutdown runs first, so no worker or thread still uses the endpoint, the format or the events
// when they are given back here.
CSoundOut::~CSoundOut() {
    Shutdown();
    SafeRelease(&m_pDevice);
    if (m_pDeviceFormat) CoTaskMemFree(m_pDeviceFormat);
    if (m_hWake) CloseHandle(m_hWake);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

// COM is joined per thread: the playback thread joins the multithreaded apartment here and leaves
// it in ExitInstance, and RenderLoop does the same for its worker.
BOOL CSoundOut::InitInstance() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return TRUE;
}

int CSoundOut::ExitInstance() {
    CoUninitialize();
    return CWinThread::ExitInstance();
}

void CSoundOut::SetCallback(SOUNDDATAPROC pfnCallback, void* pUser) {
    m_pfnCallback = pfnCallback;
    m_pCallbackUser = pUser;
}

void CSoundOut::SetFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    m_wfx = PcmWaveFormat(static_cast<DWORD>(nSampleRate), static_cast<WORD>(nBitsPerSample),
                          static_cast<WORD>(nChannels));
    // For PCM, nAvgBytesPerSec is the rate times the block align. For example, 44100 Hz, 16 bits
    // and 2 channels give 176400 / 5 = 35280 bytes per buffer.
    m_nBufferBytes = m_wfx.nAvgBytesPerSec / 5;
}

// The audio-client path is taken even when no endpoint is found. A later Start then fails in
// StartCoreAudio because m_pDevice is null. The default multimedia render endpoint is fixed here,
// not at each start, and only the device is kept.
BOOL CSoundOut::EnableCoreAudio() {
    m_bCoreAudio = TRUE;
    SafeRelease(&m_pDevice);
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator))) ||
        !enumerator)
        return FALSE;
    const HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &m_pDevice);
    enumerator->Release();
    // A failed lookup leaves the out pointer null, so the result below and the SafeRelease calls
    // see no device.
    if (FAILED(hr)) m_pDevice = nullptr;
    return m_pDevice ? TRUE : FALSE;
}

DWORD CSoundOut::ChannelMask(int nChannels) {
    // A count below one gets no speaker layout (0); any other count gets the layout vraudio gives
    // for it.
    return nChannels < 1 ? 0 : vraudio::DefaultChannelMask(static_cast<unsigned>(nChannels));
}

// Formats of at most 44.1 kHz, two channels and 16 bits stay plain PCM with cbSize 0, and FALSE is
// returned. Any format beyond one of these limits becomes WAVE_FORMAT_EXTENSIBLE with 22 extra
// bytes, all bits valid and the PCM subformat. For example, 48000 Hz mono 16-bit becomes
// extensible because of its rate. *out is usable either way.
BOOL CSoundOut::MakeWaveOutFormat(const WAVEFORMATEX& src, WAVEFORMATEXTENSIBLE* out) {
    *out = WAVEFORMATEXTENSIBLE{};
    out->Format = src;
    out->Format.cbSize = 0;
    if (src.nSamplesPerSec <= 44100 && src.nChannels <= 2 && src.wBitsPerSample <= 16) return FALSE;
    out->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    out->Format.cbSize = 22;
    out->Samples.wValidBitsPerSample = src.wBitsPerSample;
    out->dwChannelMask = ChannelMask(src.nChannels);
    out->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return TRUE;
}

BOOL CSoundOut::Start() {
    m_bClosed = false;
    // A start is refused while a device is open or a render session is active, without a callback
    // or user pointer, or before the thread has an id, since the wave device sends its messages to
    // that id.
    if (m_bDeviceOpen || m_bRenderActive || !m_pfnCallback || !m_pCallbackUser || m_nThreadID == 0) return FALSE;
    // Cleared so that a wait after this start sees only this device's close.
    ResetEvent(m_hStopEvent);
    m_hClosingWaveOut = nullptr;  // a close of an earlier device no longer signals
    m_bStopping = false;
    m_bPaused = false;
    m_startError = ErrorReport{};
    // m_startError was cleared just above, so after a failure it holds only what this attempt
    // recorded.
    return m_bCoreAudio ? StartCoreAudio() : StartWaveOut();
}

BOOL CSoundOut::Stop() {
    // On the audio-client path, with no session active, there is nothing to stop. On the wave path
    // the stop is asynchronous: TRUE comes before the device closes, and the stop event marks the
    // close.
    if (m_bCoreAudio || m_bRenderActive) {
        if (m_bRenderActive) return ReleaseRender(FALSE);
        return TRUE;
    }
    return StopWaveOut();
}

BOOL CSoundOut::Pause() {
    if (m_bPaused) return TRUE;
    if (m_bRenderActive) {
        std::lock_guard<std::mutex> lk(m_controlLock);
        if (!m_pAudioClient) return TRUE;
        // The worker stops filling from here on.
        m_bPaused = true;
        if (FAILED(m_pAudioClient->Stop())) {
            m_bPaused = false;
            return FALSE;
        }
        return TRUE;
    }
    return SetWaveOutPaused(true);
}

BOOL CSoundOut::Resume() {
    if (!m_bPaused) return TRUE;
    if (m_bRenderActive) {
        std::lock_guard<std::mutex> lk(m_controlLock);
        if (!m_pAudioClient) return TRUE;
        // The stream restarts before the flag clears. The wake makes the worker top the buffer up
        // at once instead of after up to half a buffer.
        if (FAILED(m_pAudioClient->Start())) return FALSE;
        m_bPaused = false;
        SetEvent(m_hWake);
        return TRUE;
    }
    return SetWaveOutPaused(false);
}

BOOL CSoundOut::SetWaveOutPaused(bool bPause) {
    // The handle is read once. With no open device there is nothing to pause, and TRUE is
    // returned. m_bPaused changes only when the device has accepted the call.
    HWAVEOUT h = m_hWaveOut;
    if (!m_bDeviceOpen || !h) return TRUE;
    const MMRESULT r = bPause ? waveOutPause(h) : waveOutRestart(h);
    if (r != MMSYSERR_NOERROR) {
        // m_deferredErrors is also written on the playback thread under this lock, and TakeErrors
        // reads it under the same lock.
        std::lock_guard<std::mutex> lk(m_waveLock);
        DeferWaveError(r, bPause ? DeviceCall::Pause : DeviceCall::Continue);
        return FALSE;
    }
    m_bPaused = bPause;
    return TRUE;
}

// Only the source stops. Queued buffers and waiting converted bytes still play, and RefillReturned
// closes the device once the last buffer is back.
void CSoundOut::StopFeeding() { m_bRunning = false; }

void CSoundOut::Shutdown() {
    // The worker and the thread end before the wave device is touched, so no OnWomDone can run
    // against the headers while they are unprepared here.
    if (m_bRenderActive) ReleaseRender(FALSE);
    StopAndJoin();
    // The playback thread is gone: a wave device it had not closed yet is
    // closed here, and nothing calls back any more.
    std::lock_guard<std::mutex> lk(m_waveLock);
    // The exchange closes a handle once. The reset returns every buffer before the headers are
    // unprepared. The stop event is set directly, since no thread is left to handle MM_WOM_CLOSE.
    if (HWAVEOUT h = m_hWaveOut.exchange(nullptr)) {
        waveOutReset(h);
        for (auto& hdr : m_hdr)
            if (hdr.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(h, &hdr, sizeof(WAVEHDR));
        waveOutClose(h);
        FreeWaveBuffers();
        if (m_bResample) m_resampler.Close();
        m_bClosed = true;
        SetEvent(m_hStopEvent);
    }
    m_nQueued = 0;
    m_bDeviceOpen = false;
    m_bRunning = false;
}

// ---------------------------------------------------------------------
// Wave API

void CSoundOut::OpenError(ErrorKind kind, MMRESULT r, long rate, long bits, long channels) {
    // A busy device records zeros for the format, since the format was not at fault.
    m_startError = ErrorReport(kind);
    m_startError.systemError = r;
    m_startError.rate = rate;
    m_startError.bits = bits;
    m_startError.channels = channels;
}

// Callers hold m_waveLock. Errors from calls made on the playback thread are kept here until the
// owner collects them with TakeErrors.
void CSoundOut::DeferWaveError(MMRESULT r, DeviceCall call) {
    ErrorReport e(ErrorKind::PlaybackDeviceCall);
    e.systemError = r;
    e.call = call;
    m_deferredErrors.push_back(e);
}

void CSoundOut::TakeErrors(std::vector<ErrorReport>* pOut) {
    std::lock_guard<std::mutex> lk(m_waveLock);
    // Moving and clearing under one lock hands each error out exactly once.
    for (ErrorReport& e : m_deferredErrors) pOut->push_back(std::move(e));
    m_deferredErrors.clear();
}

BOOL CSoundOut::StartWaveOut() {
    // Converter state from an earlier start is dropped before the format is chosen anew.
    if (m_bResample) m_resampler.Close();
    m_bResample = FALSE;
    m_nConvertedBytes = 0;

    // The return value is not needed: m_openedFormat is filled in as plain or extensible PCM
    // either way.
    MakeWaveOutFormat(m_wfx, &m_openedFormat);
    HWAVEOUT h = nullptr;
    UINT bufferBytes = m_nBufferBytes;
    // CALLBACK_THREAD with this thread's id makes MM_WOM_DONE and MM_WOM_CLOSE arrive as messages
    // for OnWomDone and OnWomClose.
    MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &m_openedFormat.Format, static_cast<DWORD_PTR>(m_nThreadID), 0,
                             CALLBACK_THREAD);
    if (r == WAVERR_BADFORMAT) {
        // The device takes 48 kHz 16-bit stereo; the source is converted.
        const WAVEFORMATEX f48 = PcmWaveFormat(48000, 16, 2);
        r = waveOutOpen(&h, WAVE_MAPPER, &f48, static_cast<DWORD_PTR>(m_nThreadID), 0, CALLBACK_THREAD);
        if (r != MMSYSERR_NOERROR) {
            OpenError(ErrorKind::PlaybackResampleFailed, r, 48000, 16, 2);
            return FALSE;
        }
        m_openedFormat = WAVEFORMATEXTENSIBLE{};
        m_openedFormat.Format = f48;
        bufferBytes = f48.nAvgBytesPerSec / 5;
        const UINT align = m_wfx.nBlockAlign ? m_wfx.nBlockAlign : 1;
        // The source block is a fifth of a second of our format in whole frames, at least one
        // frame. For example, 22050 Hz 8-bit mono gives 22050 / 5 = 4410 bytes.
        m_nSourceBlock = std::max(m_wfx.nAvgBytesPerSec / 5 / align * align, align);
        m_source.assign(m_nSourceBlock, 0);
        int out = 0;
        if (!m_resampler.Open(static_cast<int>(m_wfx.nSamplesPerSec), m_wfx.wBitsPerSample, m_wfx.nChannels, 48000, 16,
                              2, static_cast<int>(m_nSourceBlock), &out, true) ||
            out <= 0) {
            // A set-up that fails after the open closes the device again.
            waveOutClose(h);
            return FALSE;
        }
        // The converted store holds twice one block's output, so a block can be added behind bytes
        // still waiting.
        m_nConvertedCapacity = 2 * static_cast<UINT>(out);
        m_converted.assign(m_nConvertedCapacity, 0);
        m_bResample = TRUE;
    } else if (r == MMSYSERR_ALLOCATED) {
        OpenError(ErrorKind::PlaybackBusy, r, 0, 0, 0);
        return FALSE;
    } else if (r != MMSYSERR_NOERROR) {
        OpenError(ErrorKind::PlaybackOpenFailed, r, static_cast<long>(m_wfx.nSamplesPerSec),
                  static_cast<long>(m_wfx.wBitsPerSample), static_cast<long>(m_wfx.nChannels));
        return FALSE;
    }
    const UINT align = m_openedFormat.Format.nBlockAlign ? m_openedFormat.Format.nBlockAlign : 1;
    // The buffer is rounded down to whole frames of the opened format, at least one frame. The 48
    // kHz stereo fallback gives 192000 / 5 = 38400 bytes, that is 9600 frames.
    bufferBytes = std::max(bufferBytes / align * align, align);

    // Five buffers, filled before the first is queued, so that the playback
    // thread never refills while the start still fills.
    m_bRunning = true;
    UINT filled[kWaveBuffers] = {};
    for (int i = 0; i < kWaveBuffers; ++i) {
        m_waveBuf[i].assign(bufferBytes, 0);
        UINT n = bufferBytes;
        FillBuffer(m_waveBuf[i].data(), &n, m_bRunning);
        filled[i] = n;
    }
    {
        // The handle is published and the buffers are queued under the lock. An MM_WOM_DONE for
        // the first buffer therefore waits until m_nQueued counts all of them. Buffers filled with
        // nothing are not queued.
        std::lock_guard<std::mutex> lk(m_waveLock);
        m_hWaveOut = h;
        m_nQueued = 0;
        m_bDeviceOpen = true;
        for (int i = 0; i < kWaveBuffers; ++i)
            if (filled[i] > 0) AddOutputBufferToQueue(i, filled[i]);
        if (m_nQueued == 0) {
            // Nothing to play: closed at once.
            m_bRunning = false;
            // Start still returns TRUE. The stop event follows with MM_WOM_CLOSE, as for any
            // close.
            CloseWaveOut();
        }
    }
    return TRUE;
}

// The callback may claim more than the block; its count is clamped. A short or empty answer counts
// as the last block, so the converter hands out its tail. Output is appended behind the converted
// bytes already waiting.
void CSoundOut::ConvertOneBlock() {
    DWORD n = m_nSourceBlock;
    m_pfnCallback(m_source.data(), &n, m_pCallbackUser);
    if (n > m_nSourceBlock) n = m_nSourceBlock;
    const bool last = n == 0 || n < m_nSourceBlock;
    const int out = m_resampler.Process(m_source.data(), m_converted.data() + m_nConvertedBytes, static_cast<int>(n),
                                        last);
    if (out > 0) m_nConvertedBytes += static_cast<UINT>(out);
}

// Without conversion, the callback writes straight into the device buffer, and its count is
// clamped to what was asked. With conversion, there is at most one conversion per call, and only
// when fewer bytes wait than wanted. Whole output frames are then taken from the front: 30001
// waiting bytes of 4-byte frames give 30000, and 1 byte stays for the next call.
void CSoundOut::FillBuffer(BYTE* pBuf, UINT* pnBytes, bool bFeed) {
    const UINT wanted = *pnBytes;
    if (!m_bResample) {
        if (!bFeed) {
            *pnBytes = 0;
            return;
        }
        DWORD n = wanted;
        m_pfnCallback(pBuf, &n, m_pCallbackUser);
        *pnBytes = std::min<UINT>(n, wanted);
        return;
    }
    if (m_nConvertedBytes < wanted && bFeed) ConvertOneBlock();
    const UINT align = m_openedFormat.Format.nBlockAlign ? m_openedFormat.Format.nBlockAlign : 1;
    const UINT take = std::min(wanted, m_nConvertedBytes) / align * align;
    if (take > 0) {
        std::memcpy(pBuf, m_converted.data(), take);
        std::memmove(m_converted.data(), m_converted.data() + take, m_nConvertedBytes - take);
        m_nConvertedBytes -= take;
    }
    *pnBytes = take;
}

// Under m_waveLock.
int CSoundOut::AddOutputBufferToQueue(int i, UINT nBytes) {
    // The returned count is from before the attempt, and callers compare m_nQueued with it to see
    // whether the buffer went in. The header is rebuilt because its earlier use was unprepared. A
    // header whose write fails is unprepared again, and the error is deferred.
    const int before = m_nQueued;
    HWAVEOUT h = m_hWaveOut;
    WAVEHDR& hdr = m_hdr[i];
    hdr = WAVEHDR{};
    hdr.lpData = reinterpret_cast<LPSTR>(m_waveBuf[i].data());
    hdr.dwBufferLength = nBytes;
    MMRESULT r = waveOutPrepareHeader(h, &hdr, sizeof(WAVEHDR));
    if (r == MMSYSERR_NOERROR) {
        r = waveOutWrite(h, &hdr, sizeof(WAVEHDR));
        if (r != MMSYSERR_NOERROR) waveOutUnprepareHeader(h, &hdr, sizeof(WAVEHDR));
    }
    if (r != MMSYSERR_NOERROR) {
        DeferWaveError(r, DeviceCall::Queue);
        return before;
    }
    ++m_nQueued;
    return before;
}

LRESULT CSoundOut::OnWomDone(WPARAM wParam, LPARAM lParam) {
    // The wave API passes the device handle in wParam and the returned header in lParam.
    RefillReturned(reinterpret_cast<HWAVEOUT>(wParam), reinterpret_cast<WAVEHDR*>(lParam));
    return 0;
}

void CSoundOut::RefillReturned(HWAVEOUT h, WAVEHDR* hdr) {
    std::lock_guard<std::mutex> lk(m_waveLock);
    // Returns from a device that is no longer current, closed earlier or from before this start,
    // and headers outside our array are ignored.
    if (!h || h != m_hWaveOut.load()) return;
    if (hdr < m_hdr || hdr >= m_hdr + kWaveBuffers) return;
    const int i = static_cast<int>(hdr - m_hdr);
    // The buffer is back whatever the unprepare says; counting it as still
    // out would keep the device open for good.
    const MMRESULT r = waveOutUnprepareHeader(h, hdr, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) DeferWaveError(r, DeviceCall::Return);
    --m_nQueued;

    // Refilled while the source runs, and after it ran out as long as
    // converted bytes still wait; never once a stop was asked.
    if (r == MMSYSERR_NOERROR && !m_bStopping && (m_bRunning || m_nConvertedBytes > 0)) {
        UINT n = static_cast<UINT>(m_waveBuf[i].size());
        FillBuffer(m_waveBuf[i].data(), &n, m_bRunning);
        if (n > 0) {
            // When the requeue fails, the count has not grown, and control falls through to the
            // close check below.
            const int before = m_nQueued;
            AddOutputBufferToQueue(i, n);
            if (m_nQueued > before) return;
        } else if (!m_bResample || m_nConvertedBytes == 0) {
            // The source gave nothing: it ran out.
            m_bRunning = false;
        }
    }
    // The device closes once no buffer is out and either the source has ended or a stop was asked.
    if (m_nQueued <= 0 && (!m_bRunning || m_bStopping)) CloseWaveOut();
}

LRESULT CSoundOut::OnCloseIfIdle(WPARAM wParam, LPARAM) {
    {
        std::lock_guard<std::mutex> lk(m_waveLock);
        const auto h = reinterpret_cast<HWAVEOUT>(wParam);
        // This covers a stop that found no buffer out, which no later MM_WOM_DONE would close. The
        // handle check skips a device already closed or replaced.
        if (h && h == m_hWaveOut.load() && m_nQueued <= 0) CloseWaveOut();
    }
    return 0;
}

// Under m_waveLock, with no buffer left in the device.
void CSoundOut::CloseWaveOut() {
    HWAVEOUT h = m_hWaveOut;
    if (!h) return;
    // The closing handle is marked first, so OnWomClose recognises this device's MM_WOM_CLOSE and
    // sets the stop event then.
    m_hClosingWaveOut = h;
    MMRESULT r = waveOutClose(h);
    if (r == WAVERR_STILLPLAYING) {
        // A device still holding buffers is reset, which returns them, and the close is tried
        // again.
        waveOutReset(h);
        r = waveOutClose(h);
    }
    if (r != MMSYSERR_NOERROR) DeferWaveError(r, DeviceCall::Stop);
    m_hWaveOut = nullptr;
    m_nQueued = 0;
    // The converter closes only now that nothing can refill through it.
    if (m_bResample) m_resampler.Close();
    m_nConvertedBytes = 0;
    FreeWaveBuffers();
    m_bRunning = false;
    m_bPaused = false;
    m_bDeviceOpen = false;
    m_bClosed = true;
    // A failed close sends no MM_WOM_CLOSE, so the mark is dropped and the stop event is set here
    // instead.
    if (r != MMSYSERR_NOERROR) {
        m_hClosingWaveOut = nullptr;
        SetEvent(m_hStopEvent);
    }
}

void CSoundOut::FreeWaveBuffers() {
    for (int i = 0; i < kWaveBuffers; ++i) {
        // Swapping with an empty vector gives the memory back. Zeroed headers make Shutdown's
        // WHDR_PREPARED check find nothing to unprepare.
        std::vector<BYTE>().swap(m_waveBuf[i]);
        m_hdr[i] = WAVEHDR{};
    }
}

LRESULT CSoundOut::OnWomClose(WPARAM wParam, LPARAM) {
    const auto h = reinterpret_cast<HWAVEOUT>(wParam);
    HWAVEOUT expected = h;
    // The compare-exchange signals only for the device being closed, and only once. A late close
    // of an earlier device finds the mark cleared by Start.
    if (h && m_hClosingWaveOut.compare_exchange_strong(expected, nullptr)) SetEvent(m_hStopEvent);
    return 0;
}

BOOL CSoundOut::StopWaveOut() {
    HWAVEOUT h = nullptr;
    {
        std::lock_guard<std::mutex> lk(m_waveLock);
        h = m_hWaveOut;
        // TRUE is returned at once when nothing is open or a stop is already under way.
        if (!h || m_bStopping) return TRUE;
        // No refill from here on; every buffer comes back and the last one
        // closes the device.
        m_bStopping = true;
        m_bRunning = false;
        // The reset runs under the same lock that RefillReturned holds while it checks
        // m_bStopping, so no buffer is queued after it.
        const MMRESULT r = waveOutReset(h);
        if (r != MMSYSERR_NOERROR) DeferWaveError(r, DeviceCall::Stop);
    }
    ::PostThreadMessage(m_nThreadID, WM_SOUNDOUT_CLOSE_IF_IDLE, reinterpret_cast<WPARAM>(h), 0);
    return TRUE;
}

// ---------------------------------------------------------------------
// Audio client

void CSoundOut::ReleaseClients() {
    // The render client is released before the audio client it came from.
    SafeRelease(&m_pRenderClient);
    SafeRelease(&m_pAudioClient);
}

// The format: ours, or the endpoint's (its closest, else its mix format)
// as integer PCM, converted to from ours.  Under m_controlLock; false
// (clients released) when none will do.
bool CSoundOut::ChooseRenderFormat() {
    // The endpoint's earlier proposal and the converter from the last start are dropped first.
    // m_pDeviceFormat then owns whatever the endpoint proposes now, until the next choice or the
    // destructor.
    if (m_pDeviceFormat) {
        CoTaskMemFree(m_pDeviceFormat);
        m_pDeviceFormat = nullptr;
    }
    if (m_bResample) m_resampler.Close();
    m_bResample = FALSE;
    WAVEFORMATEX* closest = nullptr;
    HRESULT hr = m_pAudioClient->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &m_wfx, &closest);
    if (hr == S_OK) {
        if (closest) CoTaskMemFree(closest);
        m_renderFormat = WAVEFORMATEXTENSIBLE{};
        m_renderFormat.Format = m_wfx;
    } else {
        // S_FALSE comes with the closest match the endpoint takes. AUDCLNT_E_UNSUPPORTED_FORMAT
        // falls back to the mix format, and any other result fails.
        if (hr == S_FALSE && closest) {
            m_pDeviceFormat = closest;
        } else if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT) {
            if (closest) CoTaskMemFree(closest);
            if (FAILED(m_pAudioClient->GetMixFormat(&m_pDeviceFormat)) || !m_pDeviceFormat) {
                m_pDeviceFormat = nullptr;
                ReleaseClients();
                return false;
            }
        } else {
            if (closest) CoTaskMemFree(closest);
            ReleaseClients();
            return false;
        }
        // The endpoint's format as integer PCM: an extensible one keeps its
        // layout with the PCM subformat, any other becomes plain PCM.
        m_renderFormat = WAVEFORMATEXTENSIBLE{};
        // The rate, channels, bits and layout stay, but the samples become integer. For example, a
        // 48 kHz stereo 32-bit float mix format becomes 48 kHz stereo 32-bit integer PCM, fed
        // through the converter.
        if (m_pDeviceFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE && m_pDeviceFormat->cbSize >= 22) {
            std::memcpy(static_cast<void*>(&m_renderFormat), m_pDeviceFormat, sizeof(WAVEFORMATEXTENSIBLE));
            m_renderFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        } else {
            m_renderFormat.Format = *m_pDeviceFormat;
            m_renderFormat.Format.wFormatTag = WAVE_FORMAT_PCM;
            m_renderFormat.Format.cbSize = 0;
        }
        m_bResample = TRUE;
    }
    const WAVEFORMATEX& used = m_renderFormat.Format;
    m_nDeviceFrameBytes = static_cast<UINT>(used.nChannels) * used.wBitsPerSample / 8;
    m_nDeviceBits = used.wBitsPerSample;
    // These values are divisors later: frame bytes in FillRenderBuffer, the rate in
    // PrepareRenderBuffers, and our block align when source blocks are sized.
    if (m_nDeviceFrameBytes == 0 || used.nSamplesPerSec == 0 || m_wfx.nBlockAlign == 0) {
        ReleaseClients();
        return false;
    }
    return true;
}

// The converted bytes' buffer (and the converter) for a device buffer of
// nFrames.  Under m_controlLock; false (clients released) when the
// converter cannot open.
bool CSoundOut::PrepareRenderBuffers(UINT32 nFrames) {
    const WAVEFORMATEX& used = m_renderFormat.Format;
    m_nConvertedBytes = 0;
    if (m_bResample) {
        // The source bytes of one device buffer.
        const UINT64 block = static_cast<UINT64>(m_wfx.nAvgBytesPerSec) * nFrames / used.nSamplesPerSec;
        m_nSourceBlock = std::max<UINT>(static_cast<UINT>(block / m_wfx.nBlockAlign * m_wfx.nBlockAlign),
                                        m_wfx.nBlockAlign);
        m_source.assign(m_nSourceBlock, 0);
        int out = 0;
        if (!m_resampler.Open(static_cast<int>(m_wfx.nSamplesPerSec), m_wfx.wBitsPerSample, m_wfx.nChannels,
                              static_cast<int>(used.nSamplesPerSec), used.wBitsPerSample, used.nChannels,
                              static_cast<int>(m_nSourceBlock), &out, true) ||
            out <= 0) {
            ReleaseClients();
            return false;
        }
        m_nConvertedCapacity = 2 * static_cast<UINT>(out);
        m_converted.assign(m_nConvertedCapacity, 0);
    } else {
        m_nConvertedCapacity = m_nDeviceFrameBytes * nFrames;
        // Without conversion, the store is twice one device buffer, so the callback can write a
        // whole buffer behind bytes left over.
        m_converted.assign(2 * static_cast<size_t>(m_nConvertedCapacity), 0);
    }
    // For example, 9600 frames at 48000 Hz give 9600 × 10000000 / 48000 = 2000000, that is 200 ms
    // in 100 ns units.
    m_hnsBufferDuration = static_cast<REFERENCE_TIME>(nFrames) * 10000000 / used.nSamplesPerSec;
    return true;
}

// The first buffer, filled on this thread; *pbCarried tells whether the
// source gave anything.  Under m_controlLock; false (everything released)
// when the render client fails.
bool CSoundOut::PrimeRenderBuffer(UINT32 nFrames, bool* pbCarried) {
    BYTE* data = nullptr;
    DWORD flags = 0;
    m_bRunning = true;
    if (FAILED(m_pAudioClient->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&m_pRenderClient))) ||
        !m_pRenderClient || FAILED(m_pRenderClient->GetBuffer(nFrames, &data)) ||
        !FillRenderBuffer(nFrames, data, &flags)) {
        // A buffer already obtained is given back empty before the clients go.
        if (data) m_pRenderClient->ReleaseBuffer(0, 0);
        m_bRunning = false;
        ReleaseClients();
        if (m_bResample) m_resampler.Close();
        return false;
    }
    // The silent flag means the source gave nothing. The buffer is then released with no frames,
    // and the caller ends the session.
    const bool carried = !(flags & AUDCLNT_BUFFERFLAGS_SILENT);
    if (FAILED(m_pRenderClient->ReleaseBuffer(carried ? nFrames : 0, carried ? flags : 0))) {
        m_bRunning = false;
        ReleaseClients();
        if (m_bResample) m_resampler.Close();
        return false;
    }
    *pbCarried = carried;
    return true;
}

// The stream and the worker that tops it up.  Under m_controlLock, with
// the device marked open; false (everything released) when one does not
// start.
bool CSoundOut::RunRenderClient() {
    bool started = SUCCEEDED(m_pAudioClient->Start());
    if (started) {
        ResetEvent(m_hWake);
        // Each worker gets a new session number, so a drained message from an earlier worker is
        // ignored by OnRenderDrained. The reset drops any wake left from before.
        const UINT session = ++m_nSession;
        m_hWorker = StartWorkerThread([this, session] { RenderLoop(session); }, THREAD_PRIORITY_ABOVE_NORMAL);
        if (!m_hWorker) {
            // Without a worker the stream is stopped again, and the session is taken down below.
            m_pAudioClient->Stop();
            started = false;
        }
    }
    if (started) return true;
    m_bRenderActive = false;
    m_bDeviceOpen = false;
    m_bRunning = false;
    ReleaseClients();
    if (m_bResample) m_resampler.Close();
    return false;
}

BOOL CSoundOut::StartCoreAudio() {
    m_hnsBufferDuration = 0;
    m_bStopRequest = false;
    m_hWorker = nullptr;
    if (!m_pDevice) return FALSE;
    // m_controlLock is held from the activation to the stream's start, so Pause and Resume wait
    // for a complete session. Each helper that fails has already released the clients.
    std::unique_lock<std::mutex> control(m_controlLock);
    if (FAILED(m_pDevice->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_pAudioClient))) ||
        !m_pAudioClient) {
        m_pAudioClient = nullptr;
        return FALSE;
    }
    if (!ChooseRenderFormat()) return FALSE;

    UINT32 frames = 0;
    // The client is initialised in shared mode with no flags, for the 200 ms asked for; the
    // endpoint chooses the size it grants.
    if (FAILED(m_pAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBufferDuration, 0, &m_renderFormat.Format,
                                          nullptr)) ||
        FAILED(m_pAudioClient->GetBufferSize(&frames)) || frames == 0) {
        ReleaseClients();
        return FALSE;
    }
    m_nBufferFrames = frames;
    if (!PrepareRenderBuffers(frames)) return FALSE;
    bool carried = false;
    if (!PrimeRenderBuffer(frames, &carried)) return FALSE;

    m_bRenderActive = true;
    m_bDeviceOpen = true;
    if (!carried) {
        // An empty source: nothing was queued, the device closes at once.
        control.unlock();
        m_bRunning = false;
        ReleaseRender(TRUE);
        return TRUE;
    }
    return RunRenderClient() ? TRUE : FALSE;
}

BOOL CSoundOut::FillRenderBuffer(UINT32 nFrames, BYTE* pData, DWORD* pdwFlags) {
    *pdwFlags = 0;
    // Zero frames, a zero frame size or no data count as a failure, which ends the session.
    if (nFrames == 0 || m_nDeviceFrameBytes == 0 || !pData) return FALSE;
    const UINT need = nFrames * m_nDeviceFrameBytes;
    if (m_nConvertedBytes < need) {
        if (m_bResample) {
            ConvertOneBlock();
        } else {
            // The source writes behind the bytes already waiting.
            const UINT room = std::min<UINT>(m_nConvertedCapacity,
                                             static_cast<UINT>(m_converted.size()) - m_nConvertedBytes);
            DWORD n = room;
            m_pfnCallback(m_converted.data() + m_nConvertedBytes, &n, m_pCallbackUser);
            m_nConvertedBytes += std::min<UINT>(n, room) / m_wfx.nBlockAlign * m_wfx.nBlockAlign;
        }
    }
    // The silent flag is returned only when nothing at all waits. A partial fill is padded below
    // with silence: 0x80 for unsigned 8-bit, 0 otherwise. For example, a need of 38400 with 10000
    // bytes waiting gets 28400 bytes of padding.
    if (m_nConvertedBytes == 0) {
        *pdwFlags = AUDCLNT_BUFFERFLAGS_SILENT;
        return TRUE;
    }
    const UINT take = std::min(need, m_nConvertedBytes) / m_nDeviceFrameBytes * m_nDeviceFrameBytes;
    std::memcpy(pData, m_converted.data(), take);
    std::memmove(m_converted.data(), m_converted.data() + take, m_nConvertedBytes - take);
    m_nConvertedBytes -= take;
    if (take < need) std::memset(pData + take, m_nDeviceBits == 8 ? 0x80 : 0, need - take);
    return TRUE;
}

void CSoundOut::RenderLoop(UINT session) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The worker wakes every half buffer or on m_hWake. For a 200 ms buffer, 2000000 / 10000 / 2 =
    // 100 ms.
    const DWORD halfBuffer = static_cast<DWORD>(std::max<REFERENCE_TIME>(1, m_hnsBufferDuration / 10000 / 2));
    bool drained = false;
    while (!m_bStopRequest) {
        WaitForSingleObject(m_hWake, halfBuffer);
        if (m_bStopRequest) break;
        if (m_bPaused) continue;  // holds still until resumed or stopped
        UINT32 padding = 0;
        // Any failure leaves the loop as a drain would. The drained message then takes the session
        // down on the playback thread and sets the stop event.
        if (FAILED(m_pAudioClient->GetCurrentPadding(&padding))) break;
        // Only the free part of the buffer is written. For example, a padding of 7000 in a
        // 9600-frame buffer leaves 2600 frames.
        const UINT32 frames = m_nBufferFrames - std::min(padding, m_nBufferFrames);
        if (frames == 0) continue;
        BYTE* data = nullptr;
        if (FAILED(m_pRenderClient->GetBuffer(frames, &data))) break;
        DWORD flags = 0;
        if (!FillRenderBuffer(frames, data, &flags)) {
            m_pRenderClient->ReleaseBuffer(0, 0);
            break;
        }
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
            // Nothing more to play.
            m_pRenderClient->ReleaseBuffer(0, 0);
            drained = true;
            break;
        }
        if (FAILED(m_pRenderClient->ReleaseBuffer(frames, flags))) break;
    }
    if (drained) {
        // What the device still holds plays out before the client stops.
        while (!m_bStopRequest) {
            UINT32 padding = 0;
            if (FAILED(m_pAudioClient->GetCurrentPadding(&padding)) || padding == 0) break;
            // Waits about as long as the padding still plays. For example, 4800 frames at 48000 Hz
            // give 100 ms + 2, clamped to between 2 ms and half a buffer.
            const REFERENCE_TIME left = static_cast<REFERENCE_TIME>(padding) * 1000 / m_renderFormat.Format.nSamplesPerSec;
            WaitForSingleObject(m_hWake, static_cast<DWORD>(std::clamp<REFERENCE_TIME>(left + 2, 2, halfBuffer)));
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_controlLock);
        // The stream stops under m_controlLock, so the stop cannot interleave with a Pause or
        // Resume on another thread.
        m_pAudioClient->Stop();
    }
    CoUninitialize();
    // After a requested stop, the thread that asked joins this worker and releases everything
    // itself, so no message is needed.
    if (!m_bStopRequest) ::PostThreadMessage(m_nThreadID, WM_SOUNDOUT_DRAINED, static_cast<WPARAM>(session), 0);
}

BOOL CSoundOut::ReleaseRender(BOOL bDrained) {
    // m_releaseLock lets only one of a Stop and a drained message release a session; the second
    // finds it inactive. When the session has drained, no stop is requested, because the worker is
    // already ending. The join comes before the clients go, since the worker uses them.
    std::lock_guard<std::mutex> lk(m_releaseLock);
    if (!m_bRenderActive) return TRUE;
    if (!bDrained) m_bStopRequest = true;
    SetEvent(m_hWake);
    if (m_hWorker) {
        JoinThreadHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    {
        std::lock_guard<std::mutex> control(m_controlLock);
        ReleaseClients();
    }
    if (m_bResample) m_resampler.Close();
    m_nConvertedBytes = 0;
    m_bRunning = false;
    m_bPaused = false;
    m_bRenderActive = false;
    m_bDeviceOpen = false;
    m_bClosed = true;
    // The stop event is set once per session, after every field is back to idle.
    SetEvent(m_hStopEvent);
    return TRUE;
}

LRESULT CSoundOut::OnRenderDrained(WPARAM wParam, LPARAM) {
    // A message of an earlier playback is late: nothing to do.
    if (static_cast<UINT>(wParam) == m_nSession.load()) ReleaseRender(TRUE);
    return 0;
}
