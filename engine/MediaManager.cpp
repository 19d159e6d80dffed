// The engine: set-up, the state machine and the monitoring and recording
// entry points.  The capture callback lives in MediaManagerCapture.cpp.
#include "engine/MediaManager.h"

#include <climits>

#include "app/core/PathUtil.h"
#include "platform/files.h"
#include "platform/message.h"
#include "platform/version.h"

namespace {

// Dispatched messages after which WaitCallbackDone gives up waiting.
constexpr int kMaxDispatchedWhileWaiting = 51;
constexpr UINT kWaitTimerMs = 100;
constexpr DWORD kStopEventWaitMs = 2000;

}  // namespace

int ApeCompressionLevel(int nApeLevelIndex) {
    if (nApeLevelIndex >= 0 && nApeLevelIndex <= 3) return (nApeLevelIndex + 1) * 1000;
    return 2000;
}

CMediaManager::CMediaManager() {
    // The callbacks can only come once a device was started, but the locks
    // must exist by then whatever the caller does; InitLocks is idempotent.
    InitLocks();
    m_soundIn.SetCallback(SoundInProc, this);
    m_soundOut.SetCallback(SoundOutProc, this);
    ResetSettings();
    ClearLevels();
}

CMediaManager::~CMediaManager() {
    // Devices first: once both threads are shut down no callback can touch
    // a codec object, the remainder or a lock.
    m_soundIn.Shutdown();
    m_soundOut.Shutdown();
    m_waveWriter.Close();
    m_waveReader.Close();
    delete[] m_pPending;
    m_pPending = nullptr;
    m_nPendingBytes = 0;
    DeleteLocks();
}

// ---------------------------------------------------------------------
// Set-up

void CMediaManager::InitLocks() {
    if (m_bLocksReady) return;
    InitializeCriticalSection(&m_csLevels);
    InitializeCriticalSection(&m_csRecord);
    m_bLocksReady = true;
}

void CMediaManager::DeleteLocks() {
    if (!m_bLocksReady) return;
    DeleteCriticalSection(&m_csLevels);
    DeleteCriticalSection(&m_csRecord);
    m_bLocksReady = false;
}

void CMediaManager::InitAudioApi() {
    m_bCoreAudio = IsVistaOrLater() ? 1 : 0;
    if (m_bCoreAudio) {
        m_soundOut.EnableCoreAudio();
        m_soundIn.EnableCoreAudio();
    }
}

void CMediaManager::ResetSettings() {
    m_nSampleRate = 44100;
    m_nBitsPerSample = 16;
    m_nChannels = 2;
    m_nKbps = 128;
    m_nBitrateMode = BITRATE_CBR;
    m_strFormatName.Empty();
    m_encSettings = EncoderSettings{};
    m_silenceSettings = SilenceSettings{};
    m_filterSettings = FilterSettings{};
    g_MediaCenter.ClearTagRecord(&m_tag);
}

void CMediaManager::SetFilePath(const CString& strPath) {
    if (m_bPumping) return;
    m_strFilePath = strPath;
    const int slash = m_strFilePath.ReverseFind(L'/');
    m_strFolder = slash >= 0 ? m_strFilePath.Left(slash + 1) : CString();
    if (!m_strFolder.IsEmpty()) CPathUtil::CreateFolderTree(m_strFolder.c_str());
}

void CMediaManager::ApplySourceSettings() {
    m_soundIn.m_bFastResample = m_encSettings.bHighSpeed;
    if (m_bCoreAudio)
        m_soundIn.SetEndpoint(m_bLoopback, m_nEndpointIndex);
    else
        m_soundIn.SetDevice(m_uWaveInDevice, m_nWaveInDevices);
}

// ---------------------------------------------------------------------
// Monitoring

BOOL CMediaManager::StartMonitor() {
    if (m_bPumping || m_nState != MEDIA_STOP) return FALSE;
    m_nSampleRate = 44100;
    m_nBitsPerSample = 16;
    m_nChannels = 2;
    m_nKbps = 128;
    m_nBitrateMode = BITRATE_CBR;
    m_strFormatName.Empty();
    ApplySourceSettings();
    m_nState = MEDIA_MONITOR;
    m_soundIn.SetFormat(44100, 16, 2);
    if (!m_soundIn.Start()) {
        m_soundIn.Stop();
        m_nState = MEDIA_STOP;
        return FALSE;
    }
    return TRUE;
}

BOOL CMediaManager::StopMonitor() {
    if (m_bPumping) return FALSE;
    return StopMonitorInternal();
}

BOOL CMediaManager::StopMonitorInternal() {
    if (m_nState == MEDIA_MONITOR) {
        WaitCallbackDone();
        m_soundIn.Stop();
        WaitForSingleObject(m_soundIn.GetStopEvent(), kStopEventWaitMs);
        m_nState = MEDIA_STOP;
    }
    return TRUE;
}

// ---------------------------------------------------------------------
// Recording

void CMediaManager::ResetRecordState() {
    m_bInCallback = FALSE;
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes = 0;
    LeaveCriticalSection(&m_csRecord);
    m_nSilentBlocks = 0;
    m_bSoundHeard = FALSE;
    m_bLastBlockSilent = TRUE;
    m_lowPassState = FirstOrderFilterState{};
    m_highPassState = FirstOrderFilterState{};
    m_bEncodeFailed = FALSE;
    // A remainder can only be left from a recording that never flushed.
    delete[] m_pPending;
    m_pPending = nullptr;
    m_nPendingBytes = 0;
}

BOOL CMediaManager::OpenEncoder() {
    m_nFormat = g_MediaCenter.GetMediaFormat(m_strFilePath);
    const EncoderSettings& e = m_encSettings;
    BOOL opened = FALSE;
    auto setStream = [this](int rate, int bits, int channels, int kbps, int mode, const wchar_t* name) {
        EnterCriticalSection(&m_csRecord);
        m_nSampleRate = rate;
        m_nBitsPerSample = bits;
        m_nChannels = channels;
        LeaveCriticalSection(&m_csRecord);
        m_nKbps = kbps;
        m_nBitrateMode = mode;
        m_strFormatName = name;
    };
    auto pcmKbps = [](int rate, int bits, int channels) { return static_cast<int>(static_cast<long long>(rate) * channels * bits / 1000); };

    switch (m_nFormat) {
    case FMT_MP3:
        setStream(e.nMp3SampleRate, 16, e.nMp3Channels, e.nMp3MinKbps, e.bMp3Vbr ? BITRATE_VBR : BITRATE_CBR, L"MP3");
        // The MP3 encoder is not part of the program yet: the open fails.
        opened = FALSE;
        break;
    case FMT_OGG:
        setStream(e.nOggSampleRate, 16, e.nOggChannels, e.nOggNominalKbps,
                  e.nOggMethod == 1 ? BITRATE_VBR : (e.nOggMethod == 2 ? BITRATE_ABR : BITRATE_CBR), L"OGG");
        opened = FALSE;  // no OGG Vorbis encoder yet
        break;
    case FMT_APE:
        setStream(e.nApeSampleRate, e.nApeBits, e.nApeChannels, pcmKbps(e.nApeSampleRate, e.nApeBits, e.nApeChannels),
                  BITRATE_CBR, L"APE");
        opened = FALSE;  // no APE encoder yet (level: ApeCompressionLevel(e.nApeLevelIndex))
        break;
    case FMT_FLAC:
        setStream(e.nFlacSampleRate, e.nFlacBits, e.nFlacChannels,
                  pcmKbps(e.nFlacSampleRate, e.nFlacBits, e.nFlacChannels), BITRATE_CBR, L"FLAC");
        opened = FALSE;  // no FLAC encoder yet
        break;
    case FMT_WMA:
        // The stream values come from the WMA codec catalogue, which needs
        // a loaded WMA library; none is bound yet.
        opened = FALSE;
        break;
    case FMT_WAV:
    default:
        setStream(e.nWavSampleRate, e.nWavBits, e.nWavChannels, pcmKbps(e.nWavSampleRate, e.nWavBits, e.nWavChannels),
                  BITRATE_CBR, L"WAV");
        // The file gets no tag.
        opened = m_waveWriter.Open(m_strFilePath.c_str(), false, e.nWavSampleRate, e.nWavBits, e.nWavChannels) ? TRUE
                                                                                                                : FALSE;
        break;
    }
    UpdateSilenceThreshold();
    return opened;
}

BOOL CMediaManager::StartRecord() {
    if (m_bPumping) return FALSE;
    StopMonitorInternal();
    // The state is checked before anything is reset: a call during a
    // recording must not touch the counters under the running callback.
    if (m_strFilePath.IsEmpty() || m_nState != MEDIA_STOP) return FALSE;
    ResetRecordState();
    ApplySourceSettings();
    if (!OpenEncoder()) {
        CloseEncoder();
        return FALSE;
    }
    m_bEndOfData = FALSE;
    m_nState = MEDIA_RECORD;
    m_soundIn.SetFormat(m_nSampleRate, m_nBitsPerSample, m_nChannels);
    ClearLevels();
    if (!m_soundIn.Start()) {
        m_soundIn.Stop();
        CloseEncoder();
        m_nState = MEDIA_STOP;
        return FALSE;
    }
    return TRUE;
}

BOOL CMediaManager::StopRecord() {
    if (m_bPumping) return FALSE;
    if (m_nState != MEDIA_RECORD && m_nState != MEDIA_RECORD_PAUSE) return FALSE;
    WaitCallbackDone();
    m_soundIn.Stop();
    WaitForSingleObject(m_soundIn.GetStopEvent(), kStopEventWaitMs);
    FlushPending();
    m_nState = MEDIA_STOP;
    int result = CloseEncoder();
    ClearLevels();
    m_nSilentBlocks = 0;
    WriteMp3Tag();
    // A recording whose encoder failed on the way is not reported as a
    // success, even though its (shortened) file was finished.
    if (m_bEncodeFailed) result = FALSE;
    return result;
}

BOOL CMediaManager::PauseRecord() {
    if (m_bPumping || m_nState != MEDIA_RECORD) return FALSE;
    m_nState = MEDIA_RECORD_PAUSE;
    m_soundIn.Pause();
    return TRUE;
}

BOOL CMediaManager::ResumeRecord() {
    if (m_bPumping || m_nState != MEDIA_RECORD_PAUSE) return FALSE;
    // A capture that cannot go on stays paused rather than showing a
    // recording that records nothing.
    if (!m_soundIn.Resume()) return FALSE;
    m_nState = MEDIA_RECORD;
    return TRUE;
}

// ---------------------------------------------------------------------
// Playback control

BOOL CMediaManager::Play(__int64 llStartMs, __int64 llEndMs) {
    if (m_bPumping) return FALSE;
    StopMonitorInternal();
    // A paused recording still holds its encoder and its capture: playing
    // now would switch path and format under them, and the recording could
    // never be finished.
    const int state = m_nState;
    if (state == MEDIA_PLAY || state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE) return FALSE;
    m_bEndOfData = FALSE;
    if (!OpenPlayFile()) return FALSE;
    m_bInCallback = FALSE;
    ClearLevels();
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes = 0;
    LeaveCriticalSection(&m_csRecord);
    delete[] m_pPending;
    m_pPending = nullptr;
    m_nPendingBytes = 0;
    if (llStartMs > 0 || llEndMs > 0) SetDecodeRange(llStartMs, llEndMs);
    if (!m_soundOut.Start()) {
        m_soundOut.Stop();
        CloseDecoder();
        return FALSE;
    }
    m_nState = MEDIA_PLAY;
    return TRUE;
}

BOOL CMediaManager::StopPlay() {
    if (m_bPumping) return FALSE;
    if (m_nState != MEDIA_PLAY && m_nState != MEDIA_PLAY_PAUSE) return FALSE;
    WaitCallbackDone();
    m_soundOut.Stop();
    WaitForSingleObject(m_soundOut.GetStopEvent(), kStopEventWaitMs);
    CloseDecoder();
    m_nState = MEDIA_STOP;
    ClearLevels();
    return TRUE;
}

BOOL CMediaManager::OpenPlayFile() {
    if (m_strFilePath.IsEmpty()) return FALSE;
    m_nFormat = g_MediaCenter.GetMediaFormat(m_strFilePath);
    return OpenDecoder();
}

// The decoder of m_nFormat: opens the file and takes its stream values.
BOOL CMediaManager::OpenDecoder() {
    int rate = 0, bits = 0, channels = 0, kbps = 0;
    const wchar_t* name = L"";
    switch (m_nFormat) {
    case FMT_WAV:
        if (!m_waveReader.Open(m_strFilePath.c_str(), true, 44100, 16, 2) || !m_waveReader.IsOpen()) return FALSE;
        rate = static_cast<int>(m_waveReader.GetSampleRate(true));
        bits = static_cast<int>(m_waveReader.GetBitsPerSample(true));
        channels = static_cast<int>(m_waveReader.GetChannels(true));
        kbps = static_cast<int>(static_cast<long long>(bits) * channels * rate / 1000);
        name = L"WAV";
        break;
    default:
        // MP3, OGG, APE, FLAC and WMA decoders are not part of the program yet.
        return FALSE;
    }
    m_soundOut.SetFormat(rate, bits, channels);
    ReadDecoderTags();
    m_nSampleRate = rate;
    m_nBitsPerSample = bits;
    m_nChannels = channels;
    m_nKbps = kbps;
    m_nBitrateMode = 0;
    m_strFormatName = name;
    return TRUE;
}

void CMediaManager::ReadDecoderTags() {
    switch (m_nFormat) {
    case FMT_WAV:
    default:
        g_MediaCenter.ClearTagRecord(&m_tag);  // a WAV file shows no tag
        break;
    }
}

void CMediaManager::SetDecodeRange(__int64 llStartMs, __int64 llEndMs) {
    switch (m_nFormat) {
    case FMT_WAV:
        m_waveReader.SetRange(llStartMs, llEndMs);
        break;
    default:
        break;
    }
}

BOOL CMediaManager::WriteMp3Tag() {
    if (m_nFormat != FMT_MP3) return FALSE;
    // The ID3 tag class is not part of the program yet, and without the MP3
    // encoder no MP3 recording can have been made.
    return FALSE;
}

// ---------------------------------------------------------------------
// Codec dispatch.  Each format's encoder and decoder is reached by its
// format code; formats whose codec class is not built in have nothing
// open and close as a success.

int CMediaManager::CloseCodec(BOOL bDecoder) {
    if (m_bPumping) return FALSE;
    return bDecoder ? CloseDecoder() : CloseEncoder();
}

int CMediaManager::CloseEncoder() {
    switch (m_nFormat) {
    case FMT_WAV:
        return m_waveWriter.Close() ? TRUE : FALSE;
    default:
        return TRUE;
    }
}

int CMediaManager::CloseDecoder() {
    switch (m_nFormat) {
    case FMT_WAV:
        return m_waveReader.IsOpen() ? (m_waveReader.Close() ? TRUE : FALSE) : TRUE;
    default:
        return TRUE;
    }
}

UINT CMediaManager::GetDecoderLength() {
    switch (m_nFormat) {
    case FMT_WAV:
        if (!m_waveReader.IsOpen()) return 0;
        return static_cast<UINT>(std::min<UINT64>(m_waveReader.GetDuration(true, false), UINT_MAX));
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------
// Measures for the main window

UINT CMediaManager::GetLength() {
    const int state = m_nState;
    if (state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE) {
        EnterCriticalSection(&m_csRecord);
        const ULONGLONG bytes = m_llRecordedBytes;
        const long long channels = m_nChannels, bits = m_nBitsPerSample, rate = m_nSampleRate;
        LeaveCriticalSection(&m_csRecord);
        if (channels <= 0 || bits <= 0 || rate <= 0) return 0;
        const ULONGLONG perSecond = static_cast<ULONGLONG>(channels * bits * rate / 8);
        if (perSecond == 0) return 0;
        return static_cast<UINT>(std::min<ULONGLONG>(bytes / perSecond, UINT_MAX));
    }
    if (state == MEDIA_PLAY || state == MEDIA_PLAY_PAUSE) return GetDecoderLength();
    return 0;
}

UINT CMediaManager::GetSilentTime() {
    const int blocks = m_nSilentBlocks;
    return blocks > 0 ? static_cast<UINT>(blocks / 10) : 0;
}

DWORD CMediaManager::GetFileSize() {
    ULONGLONG size = 0;
    if (m_strFilePath.IsEmpty() || !GetFileSize64(m_strFilePath.c_str(), &size)) size = 0;
    m_llFileSize = size;
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

void CMediaManager::ClearLevels() {
    for (int i = 0; i < kLevelPoints; ++i) m_fLevelL[i] = m_fLevelR[i] = 0.0f;
}

// ---------------------------------------------------------------------
// Waiting for a running callback

void CMediaManager::WaitCallbackDone() {
    if (!m_bInCallback) return;
    const UINT_PTR timer = SetTimer(nullptr, 0, kWaitTimerMs, nullptr);
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on

    // Messages dispatched here may reach the engine again (a tick, a hot
    // key, a click); those calls are refused while this flag is set.
    const BOOL wasPumping = m_bPumping;
    m_bPumping = TRUE;
    bool quit = false;
    int quitCode = 0;
    int dispatched = 0;
    for (;;) {
        const BOOL got = GetMessage(&msg, nullptr, 0, 0);
        if (got == 0) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got < 0) break;
        // Our own timer, seen while no callback runs, ends the wait; any
        // other timer is an ordinary message and is dispatched.
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer && !m_bInCallback) break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (++dispatched >= kMaxDispatchedWhileWaiting) break;
    }
    m_bPumping = wasPumping;
    KillTimer(nullptr, timer);
    // The quit request belongs to the main loop: hand it back.
    if (quit) PostQuitMessage(quitCode);
}

// ---------------------------------------------------------------------
// Playback callback.  The playback side (opening a file, the callback's
// reading and levels) comes with the sound threads; until then no output
// device starts and the callback delivers nothing.

void CMediaManager::SoundOutProc(BYTE* pData, DWORD* pdwBytes, void* pUser) {
    auto* self = static_cast<CMediaManager*>(pUser);
    if (!self) return;
    self->m_bInCallback = TRUE;
    self->OnSoundOutData(pData, pdwBytes);
    self->m_bInCallback = FALSE;
}

void CMediaManager::OnSoundOutData(BYTE* /*pData*/, DWORD* pdwBytes) {
    if (pdwBytes) *pdwBytes = 0;
}
