// The engine: set-up, the state machine and the monitoring and recording
// entry points.  The capture callback lives in MediaManagerCapture.cpp.
#include "engine/MediaManager.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "app/core/PathUtil.h"
#include "platform/files.h"
#include "platform/message.h"
#include "platform/msgbox.h"
#include "platform/version.h"

namespace {

// Dispatched messages after which WaitCallbackDone gives up waiting.
constexpr int kMaxDispatchedWhileWaiting = 51;
constexpr UINT kWaitTimerMs = 100;
constexpr DWORD kStopEventWaitMs = 2000;

}  // namespace

DWORD CMediaManager::StopEventWaitMs() { return kStopEventWaitMs; }

namespace {

ProgramMessageBoxFn& ProgramMessageBoxSlot() {
    static ProgramMessageBoxFn fn;
    return fn;
}
std::mutex g_programMessageBoxLock;

}  // namespace

ProgramMessageBoxFn SetProgramMessageBox(ProgramMessageBoxFn fn) {
    std::lock_guard<std::mutex> lk(g_programMessageBoxLock);
    ProgramMessageBoxFn old = std::move(ProgramMessageBoxSlot());
    ProgramMessageBoxSlot() = std::move(fn);
    return old;
}

int ShowProgramMessage(const CString& text, int type, const CString& caption) {
    ProgramMessageBoxFn fn;
    {
        std::lock_guard<std::mutex> lk(g_programMessageBoxLock);
        fn = ProgramMessageBoxSlot();
    }
    if (fn) return fn(text, type, caption);
    return MessageBox(nullptr, text.c_str(), caption.c_str(), MB_OK);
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
    if (m_mp3Encode.IsOpen()) m_mp3Encode.Close();
    m_waveReader.Close();
    m_mp3Decode.Close();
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

void CMediaManager::ResetFormat() {
    m_nSampleRate = 44100;
    m_nBitsPerSample = 16;
    m_nChannels = 2;
    m_nKbps = 128;
    m_nBitrateMode = BITRATE_CBR;
    m_strFormatName.Empty();
}

void CMediaManager::ResetSettings() {
    ResetFormat();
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
    ResetFormat();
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
        // The tag is written after the recording (StopRecord).
        opened = m_mp3Encode.Open(m_strFilePath.c_str(), e.nMp3SampleRate, 16, e.nMp3Channels, e.bMp3JointStereo,
                                  e.nMp3MinKbps, e.nMp3MaxKbps, e.nMp3Quality, 0, e.nMp3SampleRate,
                                  e.bMp3Vbr ? 2 : -1, e.bMp3Copyright, e.bMp3Original, e.bMp3Private)
                     ? TRUE
                     : FALSE;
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

// The ID3 tag of a finished MP3 recording: ID3v1 and ID3v2, written after
// the encoder closed the file.
BOOL CMediaManager::WriteMp3Tag() {
    if (m_nFormat != FMT_MP3) return FALSE;
    if (!m_mp3Tag.Open(m_strFilePath.c_str())) return FALSE;
    Id3TagRecord& t = m_mp3Tag.m_tagMerged;
    t.strTitle = m_tag.strTitle;
    t.strArtist = m_tag.strArtist;
    t.strAlbum = m_tag.strAlbum;
    t.strYear = m_tag.strYear;
    t.strGenre = m_tag.strGenre;
    t.strComment = m_tag.strComment;
    t.strTrack = m_tag.strTrack;
    t.strComposer = m_tag.strComposer;
    t.strOrigArtist = m_tag.strOrigArtist;
    t.strCopyright = m_tag.strCopyright;
    t.strCopyrightURL = m_tag.strCopyrightURL;
    t.strEncodedBy = m_tag.strEncodedBy;
    t.strLyrics = m_tag.strLyrics;
    const BOOL ok = m_mp3Tag.Write(true, m_encSettings.bMp3UnicodeTag != 0) ? TRUE : FALSE;
    if (!ok) ShowProgramMessage(CString(L"Write MP3 Tag Error!"), 0, CString(L"Veltrisco"));
    m_mp3Tag.Close();
    return ok;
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
    case FMT_MP3:
        // The encoder finishes the stream and writes the VBR/info header; a
        // failure there is reported as the WAV writer's is.
        return m_mp3Encode.IsOpen() ? (m_mp3Encode.Close() ? TRUE : FALSE) : TRUE;
    default:
        return TRUE;
    }
}

int CMediaManager::CloseDecoder() {
    switch (m_nFormat) {
    case FMT_WAV:
        return m_waveReader.IsOpen() ? (m_waveReader.Close() ? TRUE : FALSE) : TRUE;
    case FMT_MP3:
        if (m_mp3Decode.IsOpen()) m_mp3Decode.Close();
        return TRUE;
    default:
        return TRUE;
    }
}

bool CMediaManager::IsDecoderOpen() const {
    switch (m_nFormat) {
    case FMT_WAV:
        return m_waveReader.IsOpen();
    case FMT_MP3:
        return m_mp3Decode.IsOpen();
    default:
        return false;
    }
}

UINT CMediaManager::GetDecoderLength() {
    if (!IsDecoderOpen()) return 0;
    switch (m_nFormat) {
    case FMT_WAV:
        return static_cast<UINT>(std::min<UINT64>(m_waveReader.GetDuration(true, false), UINT_MAX));
    case FMT_MP3:
        return static_cast<UINT>(std::clamp<INT64>(m_mp3Decode.GetDuration(true, false), 0, UINT_MAX));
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
