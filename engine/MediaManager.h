// The engine: the one object that monitors, records and plays.
//
// The main window holds exactly one instance and calls every entry point
// from the user-interface thread.  The capture thread (CSoundIn) delivers
// buffers through SoundInProc, the playback thread (CSoundOut) pulls
// buffers through SoundOutProc.  The parameter blocks, the tag and the
// capture source are given by the main window (SetEncoderSettings, ...)
// before each recording, while no callback acts on them; the path and the
// range travel with the operation that uses them (StartRecord, Play).
// Callers read the state and the stream values through accessors and
// change the state only through the operations.
//
// Locks: m_csLevels guards the two level arrays, m_csRecord the count of
// recorded bytes and the stream values read with it; the two are never
// held together.  m_captureLock is held by the capture callback for each
// buffer, and by the entry points while they hand a running capture from
// one use to the next (a monitor to a recording, a recording to the next
// file) or change which take it feeds; it is never held while the capture
// is stopped or waited for.
//
// A take's file and encoder belong to its record writer (RecordWriter.h):
// the capture callback only processes the sound and pushes it into the
// writer's ring; an automatic split and the stop are markers there.  A
// stopped take finishes in the background: the main window collects what
// became of it (CollectFinishedTakes) and waits for the writers before the
// program ends (WaitForWriters).
//
// A running capture is not closed between uses when it can go on: a
// capture opened anew gets its first sound late (the sound server hands a
// new stream only what it renders after the stream was made), so closing
// and reopening it would lose the start of a take.  StartRecord takes over
// a running monitor of the recording's format once it has delivered sound
// (before that it may still be in that late start itself); StopRecord
// leaves the capture running (levels only, state MEDIA_STOP) for the next
// start when m_bMonitorBetweenRecordings is set or an automatic split asked
// for it; StartMonitor takes such a capture over, StopMonitor and Play end
// it.
#pragma once

#include <atomic>
#include <functional>

#include <memory>
#include <mutex>
#include <vector>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "engine/MediaCenter.h"
#include "engine/RecordWriter.h"
#include "engine/SoundIn.h"
#include "engine/SoundOut.h"
#include "platform/cstring.h"
#include "platform/errorreport.h"
#include "platform/sync.h"
#include "platform/wintypes.h"

enum MEDIA_STATE : int {
    MEDIA_MONITOR = 0,  // capture runs for the level display only
    MEDIA_STOP = 1,     // idle, the initial state
    MEDIA_RECORD = 2,
    MEDIA_PLAY = 3,
    MEDIA_PLAY_PAUSE = 4,
    MEDIA_RECORD_PAUSE = 5,
    MEDIA_CLOSING = 99,  // the program is closing (Close)
};

// The silence detector.  The engine reads the first three and
// bNewFileAfterSilence; the main window's automation the rest.
struct SilenceSettings {
    int nSensitivity = 400;  // 0..1000
    int bSkipSilence = 0;
    int bSkipOnlyHeader = 1;
    int bStopAfterSilence = 0;
    int bNewFileAfterSilence = 0;
    int nNewFileSeconds = 10;
    int nStopSeconds = 10;
};

// The capture filters.
struct FilterSettings {
    int nHighPassHz = 800;
    int nLowPassHz = 19500;
    int bHighPass = 0;
    int bLowPass = 0;
    int bAuto = 1;  // only a low-pass at half the sample rate
};

// State of one first-order capture filter across the buffers of a
// recording (one or two channels).
struct FirstOrderFilterState {
    bool bPrimed = false;  // x(-1) and y(-1) set from the first sample
    float x1[2] = {0.0f, 0.0f};
    float y1[2] = {0.0f, 0.0f};
};

class CMediaManager {
public:
    static constexpr int kLevelPoints = 100;
    // How long a take's start waits for the takes before it to finish
    // when its format's only encoder is still theirs.
    static constexpr DWORD kBusyEncoderWaitMs = 15000;

    CMediaManager();
    virtual ~CMediaManager();
    CMediaManager(const CMediaManager&) = delete;
    CMediaManager& operator=(const CMediaManager&) = delete;

    // ---- set-up
    void InitLocks();
    void DeleteLocks();
    void InitAudioApi();
    // Stream information, the three parameter blocks and the tag back to
    // their defaults.
    void ResetSettings();

    // ---- what the next recording uses, given while none runs
    void SetEncoderSettings(const EncoderSettings& settings) { m_encSettings = settings; }
    void SetSilenceSettings(const SilenceSettings& settings) { m_silenceSettings = settings; }
    void SetFilterSettings(const FilterSettings& settings) { m_filterSettings = settings; }
    void SetTag(const TagRecord& tag) { m_tag = tag; }
    // The capture source: an endpoint (the audio-client path; bLoopback
    // records what the endpoint plays) or a wave-in device of nDevices.
    void SetCaptureEndpoint(BOOL bLoopback, int nEndpointIndex);
    void SetWaveInDevice(UINT uDevice, int nDevices);
    // Or the wave-in device that records a mixer device's recording
    // destination, looked up at every start: the devices may have come and
    // gone since it was chosen (CAdMixer::WaveInDeviceOf).
    void SetWaveInMixer(UINT uMixerId, int nDevices);
    BOOL IsLoopback() const { return m_bLoopback; }
    int GetEndpointIndex() const { return m_nEndpointIndex; }
    UINT GetWaveInDevice() const { return m_uWaveInDevice; }
    int GetWaveInDevices() const { return m_nWaveInDevices; }
    // Whether the capture and the playback go through the audio-client
    // path (set by InitAudioApi) rather than the wave devices.
    BOOL IsCoreAudio() const { return m_bCoreAudio; }
    // The main window's monitor switch: StopRecord leaves the capture
    // running for the monitor that follows (see the top of this file).
    void SetMonitorBetweenRecordings(BOOL bOn) { m_bMonitorBetweenRecordings = bOn; }
    const EncoderSettings& GetEncoderSettings() const { return m_encSettings; }
    const SilenceSettings& GetSilenceSettings() const { return m_silenceSettings; }
    const FilterSettings& GetFilterSettings() const { return m_filterSettings; }
    // The recording's tag, or the tag of the file being played.
    const TagRecord& GetTag() const { return m_tag; }

    // ---- the state and the stream values
    int GetState() const { return m_nState; }
    // The playback's decoder ran out of data (its output plays the rest);
    // cleared by Play, StopPlay and EndPlay.
    BOOL IsEndOfData() const { return m_bEndOfData; }
    // The format code of the file recorded or played.
    int GetFormat() const { return m_nFormat; }
    int GetSampleRate() const { return m_nSampleRate; }
    int GetBitsPerSample() const { return m_nBitsPerSample; }
    int GetChannels() const { return m_nChannels; }
    int GetKbps() const { return m_nKbps; }
    int GetBitrateMode() const { return m_nBitrateMode; }
    const CString& GetFormatName() const { return m_strFormatName; }
    // The file of the last recording or playback started, and its folder
    // with the trailing '/' (empty for a bare name).
    const CString& GetFilePath() const { return m_strFilePath; }
    const CString& GetFolder() const { return m_strFolder; }
    // The level display's points (kLevelPoints each, 0..1), copied under
    // the level lock.
    void GetLevels(float* pLeft, float* pRight);

    // ---- monitoring and recording.  Every entry point answers a call in
    // the wrong state, and a call made while the engine waits for a
    // running callback (from a message dispatched by WaitCallbackDone),
    // with FALSE and changes nothing.
    // bQuiet: a failed start's device error is kept for
    // GetStartDeviceError instead of being queued for CollectErrors (the
    // main window's retries after a lost sound server).
    BOOL StartMonitor(BOOL bQuiet = FALSE);
    // Also ends a capture left running after a recording.
    BOOL StopMonitor();
    // Records to strPath (its format from the extension); the folders of
    // the path are made when the encoder opens.  FALSE for an empty path.
    BOOL StartRecord(const CString& strPath);
    BOOL StopRecord();
    BOOL PauseRecord();
    BOOL ResumeRecord();
    // An automatic split: the next StopRecord finishes the file but leaves
    // the capture running and keeps what it captures for the StartRecord
    // that follows, so that the next file starts with the very next sample.
    // A StartRecord of another capture format, StopMonitor and Play drop
    // what was kept.
    void KeepCaptureForNextFile() { m_bSplitAtStop = TRUE; }

    // The program is closing: the engine goes to MEDIA_CLOSING, where
    // StartMonitor and StartRecord are refused.  Called once everything
    // was stopped.
    void Close();

    // ---- playback: plays strPath from llStartMs to llEndMs (0 = from the
    // beginning / to the end).  Refused while playing or paused and while a
    // recording runs or is paused.
    BOOL Play(const CString& strPath, __int64 llStartMs, __int64 llEndMs);
    BOOL StopPlay();
    // FALSE when the device refuses (the state then stays as it was).
    BOOL PausePlay();
    BOOL ResumePlay();
    // Seeks to nPos / nRange of the whole file; a paused player stays
    // paused.
    void SeekPlay(UINT nPos, UINT nRange);
    // Seconds from the start of the file (playback states), else 0.
    UINT GetPosition();
    // TRUE once the output closed after the data ran out (MEDIA_PLAY only);
    // the decoder is closed then.  The main window then calls EndPlay.
    BOOL IsPlayEnded();
    // A playback that ended (IsPlayEnded) goes back to MEDIA_STOP; FALSE,
    // changing nothing, in any other case.
    BOOL EndPlay();
    // Opens strPath's decoder and takes its stream values and tag (Play's
    // first step, on its own for tests without an output device).
    BOOL OpenPlayFile(const CString& strPath);
    BOOL OpenDecoder();
    void ReadDecoderTags();
    void SetDecodeRange(__int64 llStartMs, __int64 llEndMs);
    void SeekDecoder(UINT nPos, UINT nRange);

    // Seconds recorded (recording states), the open decoder's length
    // (playback states), else 0.
    UINT GetLength();
    // The current run of silence in units of 200 ms.
    UINT GetSilentTime();
    // The silence detector: the level under which a block is silent (for
    // the recording's sample size), the current run of silent blocks,
    // whether the recording has heard sound yet and whether the last block
    // was silent.
    unsigned GetSilenceThreshold() const { return m_nSilenceThreshold; }
    int GetSilentBlocks() const { return m_nSilentBlocks; }
    BOOL IsSoundHeard() const { return m_bSoundHeard; }
    BOOL IsLastBlockSilent() const { return m_bLastBlockSilent; }
    // Bytes of the last capture buffer kept back until a whole block is there.
    UINT GetPendingBytes() const { return m_nPendingBytes; }
    // PCM bytes handed to the recording's encoder, read under their lock.
    ULONGLONG GetRecordedBytes();
    // Size of m_strFilePath in bytes, 0 when it cannot be had; sizes past
    // 4 GiB read as 0xFFFFFFFF (m_llFileSize holds the whole value).
    DWORD GetFileSize();
    // The whole size the last GetFileSize found.
    ULONGLONG GetLastFileSize() const { return m_llFileSize; }
    void ClearLevels();
    // The encoder: finishes the current take's file and waits for it (its
    // report then comes with the next CollectFinishedTakes).
    int CloseCodec(BOOL bDecoder);
    // Returns once no callback runs, pumping this thread's messages
    // meanwhile (see the implementation for the exact rules).
    void WaitCallbackDone();
    // Whether a callback runs now.
    BOOL IsInCallback() const { return m_bInCallback; }
    // A write of the recording's file failed: its writer closed the file
    // (valid up to the last frame written) and drops what follows; the
    // main window sees it on its next tick and stops the recording.
    // Also set when an automatic split's next file could not be made
    // (IsNextFileFailed).  Cleared by StartRecord.
    BOOL IsEncodeFailed() const;
    // The file an automatic split went on into could not be made (its
    // folder cannot be written, say; GetFileError tells why): the file
    // before it is finished whole, and what is captured after the split
    // has no file (it is counted as lost).  The main window sees it on its
    // next tick, stops the recording and says so.  Cleared when the writer
    // makes the file of a later split.
    BOOL IsNextFileFailed() const;
    // The file the running take's writer is at: the last one it began,
    // made or not (after a split it may still be finishing the file before
    // the one StartRecord named); empty when no take runs.
    CString GetTakeFilePath() const;
    // The system's error number of the file failure behind the last failed
    // StartRecord (the encoder could not open the file) or behind a failed
    // encoder write; 0 when the failure had another cause (the capture
    // device, a format that cannot be written here) or gave no number.
    // Cleared by StartRecord.
    int GetFileError() const;
    // After a failed encoder write: the sample frames its file holds (what
    // the close kept); 0 otherwise.
    UINT64 GetKeptFrames() const;
    // The last capture started (a recording's, a monitor's, or one left
    // running after a recording) ended by itself (the sound server went
    // away, the device was removed): nothing more will be captured.  The
    // main window sees it on its next tick, stops a recording (the file is
    // finished with what was captured) and says so.  Cleared by the next
    // start of a capture; FALSE in the playback states.
    BOOL IsCaptureLost() const;
    // What the capture device of the last failed StartRecord or quiet
    // StartMonitor has to tell (ErrorKind::None when nothing); the main
    // window shows it with its own message.
    const ErrorReport& GetStartDeviceError() const { return m_startDeviceError; }
    // Moves what the user is to be told on its own into *pOut, oldest
    // first: the device error of a StartMonitor that is not quiet, a
    // playback device that cannot open or fails while it plays, an encoder
    // that cannot start.  The engine shows nothing itself; the main window
    // collects these after its calls and on its ticks.
    void CollectErrors(std::vector<ErrorReport>* pOut);
    // Whether the recording's encoder, or the playback's decoder, has a
    // file open.
    bool IsEncoderOpen() const;
    bool IsDecoderOpen() const;

    // ---- the takes' writers
    // Frames of the running recording (since its StartRecord, through its
    // automatic splits) that did not reach its file, from any cause.
    UINT64 GetLostFrames() const;
    // The running recording's file was deleted and made again, or deleted
    // and not (yet) made again.
    CRecordWriter::FileState GetTakeFileState() const {
        return m_pWriter ? m_pWriter->CurrentFileState() : CRecordWriter::FileState::Normal;
    }
    // Bytes of the running recording captured but not yet in its file.
    UINT64 GetUnwrittenBytes() const { return m_pWriter ? m_pWriter->PendingBytes() : 0; }
    // Moves the reports of the files finished since the last call into
    // *pOut (each stopped take's file appears once its writer finished it)
    // and lets go of the writers that ended.
    void CollectFinishedTakes(std::vector<CRecordWriter::Report>* pOut);
    // Whether a stopped take is still being finished, or its report has
    // not been collected yet.
    bool HasPendingTakes() const { return !m_finishing.empty() || !m_closedReports.empty(); }
    // Waits until every stopped take is finished, at most dwMs (INFINITE:
    // no limit); TRUE when none is left.
    BOOL WaitForWriters(DWORD dwMs);
    // The ring of the next takes holds at most nBytes (0: the default);
    // tests make it small to see an overflow.
    void SetRingLimitBytes(size_t nBytes) { m_nRingLimitBytes = nBytes; }

    // ---- the two callbacks given to the sound threads
    static void SoundInProc(BYTE* pData, DWORD* pdwBytes, void* pUser);
    static void SoundOutProc(BYTE* pData, DWORD* pdwBytes, void* pUser);

    // ---- capture processing (the capture thread)
    void OnSoundInData(BYTE* pData, DWORD* pdwBytes);
    void UpdateSilenceThreshold();
    void FlushPending();
    // Hands processed PCM to the recording's writer (from the callback or
    // under m_captureLock).
    BOOL WriteEncoder(BYTE* pBuf, UINT nBytes);

    // The capture filters: y(n) = b0 x(n) + b1 x(n-1) - a1 y(n-1) per
    // channel, in place over whole frames of 8- or 16-bit PCM with one or
    // two channels (anything else is left alone).  The state carries the
    // filter across calls; a fresh state starts at the range's first
    // sample.  Results outside the sample range are clamped.
    static void LowPassFilter(int nSampleRate, int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float fCutoff,
                              FirstOrderFilterState* pState);
    static void HighPassFilter(int nSampleRate, int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float fCutoff,
                               FirstOrderFilterState* pState);
    static void ApplyFirstOrderFilter(int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float b0, float b1, float a1,
                                      FirstOrderFilterState* pState);

    // ---- the steps of StartRecord, on their own so that a recording can
    // be set up without a capture device (tests drive SoundInProc then).
    // Resets the byte count, the silence state, the filters and the
    // failure flag.
    void ResetRecordState();
    // Derives the format from strPath, sets the stream information, opens
    // the encoder of the format, computes the silence threshold and hands
    // the encoder to a new writer, which the callback then feeds.
    BOOL OpenEncoder(const CString& strPath);

protected:
    // The engine's own state.  Nothing outside the engine writes it; tests
    // look at it (and set up states) through a derived class.
    void SetFilePath(const CString& strPath);
    BOOL OpenEncoder();
    BOOL OpenPlayFile();

    // ---- data
    // Written by the playback callback, read by the main window.
    std::atomic<BOOL> m_bEndOfData{FALSE};
    std::atomic<int> m_nState{MEDIA_STOP};
    int m_nFormat = FMT_WAV;
    BYTE m_bCoreAudio = 0;

    int m_nSampleRate = 44100;
    int m_nBitsPerSample = 16;
    int m_nChannels = 2;
    int m_nKbps = 128;
    int m_nBitrateMode = BITRATE_CBR;
    CString m_strFormatName;

    EncoderSettings m_encSettings;

    float m_fLevelL[kLevelPoints] = {};
    float m_fLevelR[kLevelPoints] = {};

    SilenceSettings m_silenceSettings;
    unsigned m_nSilenceThreshold = 0;
    std::atomic<int> m_nSilentBlocks{0};
    BOOL m_bSoundHeard = FALSE;
    BOOL m_bLastBlockSilent = FALSE;
    std::atomic<BOOL> m_bInCallback{FALSE};
    UINT m_nPendingBytes = 0;  // the remainder, at the front of m_pending

    FilterSettings m_filterSettings;

    UINT m_uWaveInDevice = 0;
    int m_nWaveInDevices = 1;
    // SetWaveInMixer: the mixer device whose wave-in device is recorded.
    bool m_bWaveInOfMixer = false;
    UINT m_uWaveInMixer = 0;
    BOOL m_bLoopback = TRUE;
    int m_nEndpointIndex = -1;
    // The main window's monitor switch: StopRecord leaves the capture
    // running for the monitor that follows (see the top of this file).
    BOOL m_bMonitorBetweenRecordings = FALSE;

    TagRecord m_tag;

    CString m_strFilePath;
    ULONGLONG m_llRecordedBytes = 0;  // PCM bytes handed to the encoder, under m_csRecord
    ULONGLONG m_llFileSize = 0;       // last value found by GetFileSize
    CString m_strFolder;              // folder of m_strFilePath with its trailing '/'
    std::atomic<int> m_nFileError{0};

    CRITICAL_SECTION m_csLevels;
    CRITICAL_SECTION m_csRecord;

    // Declared last so that they are destroyed first; the destructor shuts
    // them down before anything else anyway.
    CSoundIn m_soundIn;
    CSoundOut m_soundOut;

private:
    // The capture side's buffers, sized at the take's start: the remainder
    // followed by the buffer delivered, filtered in place.
    std::vector<BYTE> m_pending;
    FirstOrderFilterState m_lowPassState;
    FirstOrderFilterState m_highPassState;
    std::atomic<BOOL> m_bEncodeFailed{FALSE};

    // The encoder being made for the next file, made from the codec
    // table's row of m_nFormat, and the decoder.  An opened encoder goes to
    // the take's writer; the decoder stays until the next playback.  A
    // format without a row, or without a factory, has neither and refuses
    // to record or play.
    std::unique_ptr<IAudioEncoder> m_pEncoder;
    // The writer the callback feeds (changed under m_captureLock by the
    // user-interface thread), and the stopped ones still finishing.
    std::unique_ptr<CRecordWriter> m_pWriter;
    std::vector<std::unique_ptr<CRecordWriter>> m_finishing;
    // m_pWriter has a split marked and waits for its next file.
    bool m_bSplitPending = false;
    size_t m_nRingLimitBytes = 0;
    // The capture's own loss count already passed on (callback).
    UINT64 m_llCaptureLostSeen = 0;
    // Reports of files finished by CloseCodec, for CollectFinishedTakes.
    std::vector<CRecordWriter::Report> m_closedReports;
    std::unique_ptr<IAudioDecoder> m_pDecoder;

    static DWORD StopEventWaitMs();
    BOOL StopMonitorInternal();
    // Whether the capture runs (not paused, not lost) in this format.
    bool CaptureRunsIn(int nSampleRate, int nBits, int nChannels) const;
    // Stops a running capture, waits for its end and drops what was kept.
    void EndCapture();
    // The recording's part of the capture callback (state MEDIA_RECORD or
    // MEDIA_RECORD_PAUSE): filters, silence, the encoder.
    void RecordCaptured(const BYTE* pData, DWORD dwBytes);
    // The encoder of m_nFormat, described but not opened: the stream
    // values are set from it.
    BOOL PrepareEncoder();
    // Finishes the current writer and waits for it (CloseCodec).
    int CloseEncoder();
    // A new writer for the recording's format, fed from now on (the opened
    // m_pEncoder is handed to it by StartWriter).
    void BeginWriter();
    bool StartWriter();
    // The current writer stops at this point of the capture: marked (under
    // m_captureLock) and moved to the finishing ones; any split still
    // waiting for its file is abandoned.
    void EndWriter();
    void EndWriterLocked();
    // The pending remainder, reset silence and filter state: the point at
    // which a file ends and the next may begin.  Under m_captureLock.
    void ResetRecordStateLocked();
    // Opens m_pEncoder on the recording's file; a failure keeps the
    // system's reason (GetFileError).
    bool OpenEncoderFile();
    int CloseDecoder();
    UINT ReadDecoder(BYTE* pData, UINT nBytes);
    UINT GetDecoderLength();
    void OnSoundOutData(BYTE* pData, DWORD* pdwBytes);
    void ComputePlayLevels(const BYTE* pData, DWORD dwBytes);
    void ComputeLevels(const BYTE* pData, DWORD dwBytes);
    void ApplyCaptureFilters(BYTE* pBuf, UINT nBytes);
    void ApplySourceSettings();
    // The default format: 44.1 kHz 16-bit stereo, 128 kbps constant, no format name.
    void ResetFormat();

    // TRUE while WaitCallbackDone dispatches messages: an entry point
    // reached from one of them is a re-entrant call and is refused.
    BOOL m_bPumping = FALSE;
    bool m_bLocksReady = false;

    std::mutex m_captureLock;
    // The running capture has delivered a buffer (set by the callback).
    std::atomic<BOOL> m_bCaptureDelivered{FALSE};
    // Under m_captureLock: while set (state MEDIA_STOP) the callback
    // records into m_pWriter for the recording being started or continued
    // after a split.
    bool m_bKeepCaptured = false;
    BOOL m_bSplitAtStop = FALSE;
    ErrorReport m_startDeviceError;
    // Errors for CollectErrors besides the playback device's own queue.
    std::mutex m_errorLock;
    std::vector<ErrorReport> m_errors;  // under m_errorLock
    void QueueError(const ErrorReport& e);
};
