// The engine: set-up, the state machine and the monitoring and recording
// entry points.  The capture callback lives in MediaManagerCapture.cpp.
#include "engine/MediaManager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>

#include "codecs/registry/FormatRegistry.h"
#include "engine/AdMixer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message.h"
#include "platform/version.h"

namespace {

// Dispatched messages after which WaitCallbackDone gives up waiting.
constexpr int kMaxDispatchedWhileWaiting = 51;
constexpr UINT kWaitTimerMs = 100;
constexpr DWORD kStopEventWaitMs = 2000;

}  // namespace

DWORD CMediaManager::StopEventWaitMs() { return kStopEventWaitMs; }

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
    if (m_pEncoder) m_pEncoder->Close();
    if (m_pDecoder) m_pDecoder->Close();
    // Every take's file is finished before the engine goes.
    EndWriter();
    m_finishing.clear();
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
}

void CMediaManager::SetCaptureEndpoint(BOOL bLoopback, int nEndpointIndex) {
    m_bLoopback = bLoopback;
    m_nEndpointIndex = nEndpointIndex;
}

void CMediaManager::SetWaveInDevice(UINT uDevice, int nDevices) {
    m_uWaveInDevice = uDevice;
    m_nWaveInDevices = nDevices;
    m_bWaveInOfMixer = false;
}

void CMediaManager::SetWaveInMixer(UINT uMixerId, int nDevices) {
    m_uWaveInMixer = uMixerId;
    m_nWaveInDevices = nDevices;
    m_bWaveInOfMixer = true;
}

void CMediaManager::ApplySourceSettings() {
    m_soundIn.m_bFastResample = m_encSettings.bHighSpeed;
    if (m_bCoreAudio)
        m_soundIn.SetEndpoint(m_bLoopback, m_nEndpointIndex);
    else {
        if (m_bWaveInOfMixer) m_uWaveInDevice = CAdMixer::WaveInDeviceOf(m_uWaveInMixer);
        m_soundIn.SetDevice(m_uWaveInDevice, m_nWaveInDevices);
    }
}

// ---------------------------------------------------------------------
// Monitoring

BOOL CMediaManager::StartMonitor(BOOL bQuiet) {
    if (m_bPumping || m_nState != MEDIA_STOP) return FALSE;
    {
        // A capture left running reads the format for its levels.
        std::lock_guard<std::mutex> lk(m_captureLock);
        ResetFormat();
    }
    ApplySourceSettings();
    // A loopback hands its sound over at a relaxed pace, for the monitor as
    // for the takes that follow it (see StartRecord).
    m_soundIn.SetRelaxedPace(TRUE);
    // A capture left running by the last recording goes on as the monitor.
    if (CaptureRunsIn(44100, 16, 2)) {
        std::lock_guard<std::mutex> lk(m_captureLock);
        // A split's capture that no file follows.
        EndWriterLocked();
        m_bKeepCaptured = false;
        m_nState = MEDIA_MONITOR;
        return TRUE;
    }
    EndCapture();
    m_nState = MEDIA_MONITOR;
    m_soundIn.SetFormat(44100, 16, 2);
    m_startDeviceError = ErrorReport{};
    m_bCaptureDelivered = FALSE;
    if (!m_soundIn.Start()) {
        if (bQuiet)
            m_startDeviceError = m_soundIn.LastError();
        else if (m_soundIn.LastError())
            QueueError(m_soundIn.LastError());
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
        EndCapture();
        m_nState = MEDIA_STOP;
    } else if (m_nState == MEDIA_STOP) {
        EndCapture();  // a capture left running by the last recording
    }
    return TRUE;
}

bool CMediaManager::CaptureRunsIn(int nSampleRate, int nBits, int nChannels) const {
    if (!m_soundIn.IsRecording() || m_soundIn.IsPaused() || m_soundIn.IsLost()) return false;
    // A capture that has delivered nothing yet may still be in the server's
    // late start (a sink's monitor gets only what the sink renders after
    // the stream was made): one opened anew does no worse.
    if (!m_bCaptureDelivered) return false;
    const WAVEFORMATEX& f = m_soundIn.m_wfx;
    return static_cast<int>(f.nSamplesPerSec) == nSampleRate && f.wBitsPerSample == nBits && f.nChannels == nChannels;
}

void CMediaManager::EndCapture() {
    WaitCallbackDone();
    if (m_soundIn.IsRecording()) {
        m_soundIn.Stop();
        WaitForSingleObject(m_soundIn.GetStopEvent(), kStopEventWaitMs);
    }
    std::lock_guard<std::mutex> lk(m_captureLock);
    // A recording's last incomplete block goes into its file; after a
    // split it would belong to a file that now never comes.
    if (m_pWriter && !m_bSplitPending && (m_nState == MEDIA_RECORD || m_nState == MEDIA_RECORD_PAUSE))
        FlushPending();
    EndWriterLocked();
    m_bKeepCaptured = false;
}

// ---------------------------------------------------------------------
// The takes' writers

void CMediaManager::BeginWriter() {
    const PcmFormat pcm{m_nSampleRate, m_nBitsPerSample, m_nChannels};
    auto writer = std::make_unique<CRecordWriter>(pcm, CRecordWriter::RingBytesFor(pcm, m_nRingLimitBytes));
    // The remainder and a second of sound: more than the capture delivers
    // at once.
    const size_t frameBytes = static_cast<size_t>(m_nChannels) * static_cast<size_t>((m_nBitsPerSample + 7) / 8);
    const size_t pendingBytes = frameBytes * static_cast<size_t>(m_nSampleRate > 0 ? m_nSampleRate : 44100) * 11 / 10;
    std::lock_guard<std::mutex> lk(m_captureLock);
    EndWriterLocked();
    if (m_pending.size() < pendingBytes) m_pending.resize(pendingBytes);
    m_pWriter = std::move(writer);
    m_llCaptureLostSeen = m_soundIn.LostFrames();
}

bool CMediaManager::StartWriter() {
    if (!m_pWriter || !m_pEncoder) return false;
    return m_pWriter->Start(std::move(m_pEncoder), m_strFilePath);
}

void CMediaManager::EndWriter() {
    std::lock_guard<std::mutex> lk(m_captureLock);
    EndWriterLocked();
}

void CMediaManager::EndWriterLocked() {
    if (!m_pWriter) return;
    m_pWriter->MarkStop();
    if (m_bSplitPending) m_pWriter->AbandonNextFile();
    m_bSplitPending = false;
    // A writer that never started has no file to finish.
    if (m_pWriter->IsStarted()) m_finishing.push_back(std::move(m_pWriter));
    m_pWriter.reset();
}

UINT64 CMediaManager::GetLostFrames() const { return m_pWriter ? m_pWriter->LostFrames() : 0; }

BOOL CMediaManager::IsEncodeFailed() const {
    return m_bEncodeFailed.load() || (m_pWriter && m_pWriter->HasFailed()) ? TRUE : FALSE;
}

BOOL CMediaManager::IsNextFileFailed() const { return m_pWriter && m_pWriter->HasOpenFailed() ? TRUE : FALSE; }

CString CMediaManager::GetTakeFilePath() const { return m_pWriter ? m_pWriter->CurrentPath() : CString(); }

int CMediaManager::GetFileError() const {
    if (!m_bEncodeFailed.load() && m_pWriter && m_pWriter->HasFailed()) return m_pWriter->FileError();
    return m_nFileError.load();
}

UINT64 CMediaManager::GetKeptFrames() const {
    return !m_bEncodeFailed.load() && m_pWriter && m_pWriter->HasFailed() ? m_pWriter->KeptFrames() : 0;
}

void CMediaManager::CollectFinishedTakes(std::vector<CRecordWriter::Report>* pOut) {
    for (CRecordWriter::Report& r : m_closedReports) pOut->push_back(std::move(r));
    m_closedReports.clear();
    // A split take's earlier files come from the running writer.
    if (m_pWriter) m_pWriter->TakeReports(pOut);
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        const bool done = (*it)->IsDone();
        (*it)->TakeReports(pOut);
        if (done) {
            (*it)->Wait(INFINITE);
            it = m_finishing.erase(it);
        } else {
            ++it;
        }
    }
}

BOOL CMediaManager::WaitForWriters(DWORD dwMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMs);
    for (const auto& w : m_finishing) {
        DWORD left = INFINITE;
        if (dwMs != INFINITE) {
            const auto now = std::chrono::steady_clock::now();
            left = now >= deadline
                       ? 0
                       : static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        }
        if (!w->Wait(left)) return FALSE;
    }
    return TRUE;
}

void CMediaManager::QueueError(const ErrorReport& e) {
    std::lock_guard<std::mutex> lk(m_errorLock);
    m_errors.push_back(e);
}

void CMediaManager::CollectErrors(std::vector<ErrorReport>* pOut) {
    {
        std::lock_guard<std::mutex> lk(m_errorLock);
        for (ErrorReport& e : m_errors) pOut->push_back(std::move(e));
        m_errors.clear();
    }
    m_soundOut.TakeErrors(pOut);
}

BOOL CMediaManager::IsCaptureLost() const {
    const int state = m_nState;
    if (state == MEDIA_PLAY || state == MEDIA_PLAY_PAUSE || state == MEDIA_CLOSING) return FALSE;
    return m_soundIn.IsLost();
}

// ---------------------------------------------------------------------
// Recording

void CMediaManager::ResetRecordState() {
    m_bInCallback = FALSE;
    m_bEncodeFailed = FALSE;
    m_nFileError = 0;
    std::lock_guard<std::mutex> lk(m_captureLock);
    ResetRecordStateLocked();
}

void CMediaManager::ResetRecordStateLocked() {
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes = 0;
    LeaveCriticalSection(&m_csRecord);
    m_nSilentBlocks = 0;
    m_bSoundHeard = FALSE;
    m_bLastBlockSilent = TRUE;
    m_lowPassState = FirstOrderFilterState{};
    m_highPassState = FirstOrderFilterState{};
    // A remainder can only be left from a recording that never flushed.
    m_nPendingBytes = 0;
}

BOOL CMediaManager::PrepareEncoder() {
    m_nFormat = g_MediaCenter.GetMediaFormat(m_strFilePath);
    // A new recording gets a new encoder; the last one is finished.
    if (m_pEncoder) m_pEncoder->Close();
    m_pEncoder.reset();
    const CodecEntry* row = FindCodec(m_nFormat);
    std::unique_ptr<IAudioEncoder> encoder = row && row->createEncoder ? row->createEncoder() : nullptr;
    StreamInfo info;
    BOOL described = FALSE;
    if (encoder && encoder->Describe(m_encSettings, &info)) {
        {
            // A running monitor's callback reads them for its levels.
            std::lock_guard<std::mutex> lk(m_captureLock);
            EnterCriticalSection(&m_csRecord);
            m_nSampleRate = info.pcm.nSampleRate;
            m_nBitsPerSample = info.pcm.nBitsPerSample;
            m_nChannels = info.pcm.nChannels;
            LeaveCriticalSection(&m_csRecord);
        }
        m_nKbps = info.nKbps;
        m_nBitrateMode = info.nBitrateMode;
        m_strFormatName = info.strFormatName;
        m_pEncoder = std::move(encoder);
        described = TRUE;
    }
    UpdateSilenceThreshold();
    return described;
}

BOOL CMediaManager::OpenEncoder(const CString& strPath) {
    SetFilePath(strPath);
    return OpenEncoder();
}

bool CMediaManager::OpenEncoderFile() {
    errno = 0;
    bool opened = m_pEncoder->Open(m_strFilePath, m_encSettings, m_tag);
    if (!opened && m_pEncoder->LastError().kind == ErrorKind::EncoderBusy && !m_finishing.empty()) {
        // A format with one encoder in the whole program, still finishing
        // the take before: this one starts once that is done.  What is
        // captured meanwhile waits in the writer's ring.
        WaitForWriters(kBusyEncoderWaitMs);
        errno = 0;
        opened = m_pEncoder->Open(m_strFilePath, m_encSettings, m_tag);
    }
    if (!opened) {
        m_nFileError = errno;
        if (const ErrorReport e = m_pEncoder->LastError()) QueueError(e);
    }
    return opened;
}

BOOL CMediaManager::OpenEncoder() {
    if (!PrepareEncoder()) return FALSE;
    // The recording's folders are made when its file is about to be
    // written, and never for a path that is only played.
    if (!m_strFolder.IsEmpty()) MakeFolderTree(m_strFolder);
    if (!OpenEncoderFile()) return FALSE;
    BeginWriter();
    if (StartWriter()) return TRUE;
    EndWriter();
    return FALSE;
}

// The capture runs before the file is made: a device that cannot start
// leaves no file behind, and a file chosen by the user stays as it was.
// What is captured while the encoder opens goes into the take's writer,
// whose ring keeps it until the file is there.
BOOL CMediaManager::StartRecord(const CString& strPath) {
    if (m_bPumping) return FALSE;
    m_bSplitAtStop = FALSE;
    m_startDeviceError = ErrorReport{};
    const int state = m_nState;
    // The state is checked before anything is reset: a call during a
    // recording must not touch the counters under the running callback
    // (nor the path of the file being written).
    if (state != MEDIA_STOP && state != MEDIA_MONITOR) return FALSE;
    if (strPath.IsEmpty()) {
        StopMonitorInternal();
        return FALSE;
    }
    SetFilePath(strPath);
    // After a split the callback records on into the writer: its state was
    // reset at the split.
    const bool afterSplit = m_pWriter && m_bSplitPending;
    const PcmFormat splitFormat{m_nSampleRate, m_nBitsPerSample, m_nChannels};
    if (afterSplit) {
        m_bEncodeFailed = FALSE;
        m_nFileError = 0;
    } else {
        // A monitor's callback reads none of what is reset here.
        ResetRecordState();
    }
    ApplySourceSettings();
    if (!PrepareEncoder()) {
        StopMonitorInternal();
        CloseEncoder();
        return FALSE;
    }
    m_bEndOfData = FALSE;
    const PcmFormat format{m_nSampleRate, m_nBitsPerSample, m_nChannels};
    if (afterSplit && format == splitFormat && CaptureRunsIn(m_nSampleRate, m_nBitsPerSample, m_nChannels)) {
        // The next file of a split: the writer opens it once it has
        // finished the file before, and switches to it exactly at the
        // split's marker.  A file that cannot be made shows as a failure
        // of the take (IsNextFileFailed).
        if (!m_strFolder.IsEmpty()) MakeFolderTree(m_strFolder);
        ClearLevels();
        std::lock_guard<std::mutex> lk(m_captureLock);
        m_pWriter->SetNextFile(std::move(m_pEncoder), m_strFilePath, m_encSettings, m_tag);
        m_bSplitPending = false;
        m_bKeepCaptured = false;
        m_nState = MEDIA_RECORD;
        return TRUE;
    }
    if (afterSplit) {
        // Another format: the split's capture cannot go on.
        EndCapture();
        ResetRecordState();
    }
    if (CaptureRunsIn(m_nSampleRate, m_nBitsPerSample, m_nChannels)) {
        // The running capture goes on into this recording: a monitor's past
        // is handed over first (levels only), so that the take starts now,
        // or up to one hand-over before (what the server has not handed
        // over yet: a tenth of a second from a sink's relaxed monitor, a
        // fifth from another source).  The wave API hands over its partly
        // filled buffer only by stopping the device for a moment, which
        // would cut a gap into the take: there the take may begin up to one
        // buffer before the start.
        if (m_soundIn.IsCoreAudio()) m_soundIn.Flush();
        BeginWriter();
        {
            std::lock_guard<std::mutex> lk(m_captureLock);
            m_bKeepCaptured = true;
            m_nState = MEDIA_STOP;
        }
        // The capture keeps its pace: the writer takes the sound in whatever
        // pieces it comes, and a stream whose latency dropped at Record
        // would make the sound server wake ten times as often for the whole
        // take (and some servers re-time the source for every client then,
        // which jumps).
    } else {
        EndCapture();
        // A capture opened for a take runs at the monitor's pace too.
        m_soundIn.SetRelaxedPace(TRUE);
        m_nState = MEDIA_STOP;
        BeginWriter();
        {
            std::lock_guard<std::mutex> lk(m_captureLock);
            m_bKeepCaptured = true;
        }
        m_soundIn.SetFormat(m_nSampleRate, m_nBitsPerSample, m_nChannels);
        ClearLevels();
        // One message for a failed start: the main window's, which shows
        // the device's (GetStartDeviceError) with it.
        m_bCaptureDelivered = FALSE;
        if (!m_soundIn.Start()) {
            m_startDeviceError = m_soundIn.LastError();
            m_soundIn.Stop();
            EndCapture();
            CloseEncoder();
            return FALSE;
        }
    }
    if (!m_strFolder.IsEmpty()) MakeFolderTree(m_strFolder);
    if (!OpenEncoderFile() || !StartWriter()) {
        EndCapture();
        CloseEncoder();
        return FALSE;
    }
    ClearLevels();
    std::lock_guard<std::mutex> lk(m_captureLock);
    // From the next buffer on the callback records.
    m_bKeepCaptured = false;
    m_nState = MEDIA_RECORD;
    return TRUE;
}

// The window returns to its stop state at once: the writer finishes the
// file in the background (CollectFinishedTakes tells when).
BOOL CMediaManager::StopRecord() {
    if (m_bPumping) return FALSE;
    if (m_nState != MEDIA_RECORD && m_nState != MEDIA_RECORD_PAUSE) return FALSE;
    const BOOL split = m_bSplitAtStop;
    m_bSplitAtStop = FALSE;
    const BOOL failed = IsEncodeFailed();
    if (failed) {
        m_nFileError = GetFileError();
        m_bEncodeFailed = TRUE;
    }
    const bool keep = (split || m_bMonitorBetweenRecordings) && m_nState == MEDIA_RECORD && !failed &&
                      CaptureRunsIn(m_nSampleRate, m_nBitsPerSample, m_nChannels);
    if (keep) {
        // The capture goes on; from the next buffer on the callback records
        // on past a split marker for the next file (a split, which
        // therefore need not hand over the partly filled buffer now), or
        // shows levels only (a stop: what was captured until now goes into
        // the file first).
        if (!split) {
            m_soundIn.Flush();
        }
        std::lock_guard<std::mutex> lk(m_captureLock);
        FlushPending();
        if (split && m_pWriter && m_pWriter->MarkSplit()) {
            m_bSplitPending = true;
            m_bKeepCaptured = true;
            ResetRecordStateLocked();
        } else {
            EndWriterLocked();
            m_bKeepCaptured = false;
        }
        m_nState = MEDIA_STOP;
    } else {
        EndCapture();
    }
    m_nState = MEDIA_STOP;
    ClearLevels();
    m_nSilentBlocks = 0;
    // A recording whose writer failed on the way is not reported as a
    // success, even though its (shortened) file is finished.
    return failed ? FALSE : TRUE;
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

void CMediaManager::Close() { m_nState = MEDIA_CLOSING; }

// ---------------------------------------------------------------------
// The active codec objects.  Nothing open closes as a success.

int CMediaManager::CloseCodec(BOOL bDecoder) {
    if (m_bPumping) return FALSE;
    return bDecoder ? CloseDecoder() : CloseEncoder();
}

int CMediaManager::CloseEncoder() {
    int result = TRUE;
    if (m_pEncoder) result = m_pEncoder->Close() ? TRUE : FALSE;
    CRecordWriter* writer = m_pWriter.get();
    if (!writer) return result;
    EndWriter();
    writer->Wait(INFINITE);
    std::vector<CRecordWriter::Report> reports;
    writer->TakeReports(&reports);
    for (auto it = m_finishing.begin(); it != m_finishing.end(); ++it)
        if (it->get() == writer) {
            m_finishing.erase(it);
            break;
        }
    if (!reports.empty() && !reports.back().bClosed) result = FALSE;
    for (CRecordWriter::Report& r : reports) m_closedReports.push_back(std::move(r));
    return result;
}

int CMediaManager::CloseDecoder() { return m_pDecoder ? (m_pDecoder->Close() ? TRUE : FALSE) : TRUE; }

bool CMediaManager::IsEncoderOpen() const {
    if (m_pWriter) return m_pWriter->IsFileOpen();
    return m_pEncoder && m_pEncoder->IsOpen();
}

bool CMediaManager::IsDecoderOpen() const { return m_pDecoder && m_pDecoder->IsOpen(); }

UINT CMediaManager::GetDecoderLength() {
    if (!IsDecoderOpen()) return 0;
    return static_cast<UINT>(std::clamp<INT64>(m_pDecoder->GetDuration(true, false), 0, UINT_MAX));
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

ULONGLONG CMediaManager::GetRecordedBytes() {
    EnterCriticalSection(&m_csRecord);
    const ULONGLONG n = m_llRecordedBytes;
    LeaveCriticalSection(&m_csRecord);
    return n;
}

void CMediaManager::GetLevels(float* pLeft, float* pRight) {
    EnterCriticalSection(&m_csLevels);
    for (int i = 0; i < kLevelPoints; ++i) {
        if (pLeft) pLeft[i] = m_fLevelL[i];
        if (pRight) pRight[i] = m_fLevelR[i];
    }
    LeaveCriticalSection(&m_csLevels);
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
