// The conversion worker: a time range of one audio file becomes a new file
// of any format, on a thread of its own.
//
// The source is read with the decoder of its format and the target written
// with the encoder of its format, both taken from the codec table, so the
// worker converts between every pair of formats that have a row there.
// When the target's PCM differs from the source's in rate, width or
// channels a CReSampleLib converts each block in between.  The source's
// tag goes with the new file.
//
// Threads: the owner (the audio cutter) sets the job, calls Start and then
// only polls IsRunning, GetProgress and GetResult, and may call Stop.  The
// worker owns the codec objects and the buffers while it runs; the flags
// both sides read are atomics.  Stop and the destructor wait for the
// worker to end, so nothing it uses goes away beneath it.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "engine/ReSampleLib.h"
#include "platform/cstring.h"
#include "platform/errorreport.h"
#include "platform/wintypes.h"

// How the last run ended (or that one runs).
enum class ConvertResult : int {
    None = 0,            // nothing has run yet
    Running,
    Finished,            // the whole range was converted
    Canceled,            // stopped; the output holds what was done and is closed
    BadJob,              // no paths, a negative range, or no table row for a format
    SameFile,            // the output names the source: nothing was opened
    SourceNotOpened,
    BadSourceFormat,     // the source reports a rate, width or channel count of 0
    NoBuffers,           // the buffers or the resampler could not be had
    TargetNotOpened,
    WriteFailed,         // the encoder or the resampler refused a block
    TargetNotFinished,   // the encoder could not finish the file or its tag
};

class CMediaConvert {
public:
    // Rate, width and channels of a target's output; 0 = derived from the
    // source.
    struct OutputPcm {
        int nSampleRate = 0;
        int nBits = 0;
        int nChannels = 0;
    };

    // The largest block read at once: whole seconds up to this many bytes.
    static constexpr int kMaxBlockBytes = 384000;
    // The Encoded By text of a source whose decoder delivers a tag without one.
    static constexpr const wchar_t* kDefaultEncodedBy = L"Veltrisco Audio Converter";

    CMediaConvert();
    virtual ~CMediaConvert();
    CMediaConvert(const CMediaConvert&) = delete;
    CMediaConvert& operator=(const CMediaConvert&) = delete;

    // The job back to its empty state (no paths, no range, tags copied).
    void ResetJob();
    // Every target's output settings to the converter's own values.
    void ResetOutputSettings();

    // Stores the paths and their format codes (by the extension).
    // Ignored while a run is in progress.
    void SetFiles(LPCWSTR lpszSource, LPCWSTR lpszTarget);
    // The range of the source in ms (0, 0 = the whole file; the length
    // bounds what is read).
    void SetRange(INT64 llStartMs, INT64 llEndMs, INT64 llLengthMs);
    void SetCopyTags(BOOL bCopyTags) { m_bCopyTags = bCopyTags; }
    void SetWmaCodecIndex(int nIndex) { m_nWmaCodecIndex = nIndex; }

    // Starts the worker.  False (with the result saying why) when a run is
    // in progress, when the job is incomplete, or when the target is the
    // source file itself under any name.
    bool Start();
    // Asks the worker to end after the block in hand and waits for it; the
    // output is then closed.  Nothing happens when no run is in progress.
    void Stop();
    // Waits for the worker to end by itself.
    void Wait();

    BOOL IsRunning() const { return m_bRunning.load() ? TRUE : FALSE; }
    int GetProgress() const { return m_nProgress.load(); }
    ConvertResult GetResult() const { return m_result.load(); }
    // What the target's encoder had to tell when it could not open
    // (ErrorKind::None otherwise); read once the run has ended.
    const ErrorReport& GetEncoderError() const { return m_encoderError; }
    static bool IsFailure(ConvertResult r) { return r >= ConvertResult::BadJob; }

    // 0..3 -> 1000..4000, anything else 2000.
    static int ApeLevelFromIndex(int nIndex);

    // The rules the worker follows, for its users and tests.
    // Whole seconds of nBytesPerSec up to kMaxBlockBytes, at least one.
    static int BlockSize(int nBytesPerSec);
    // One of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000.
    static int OutputRate(int nSourceRate);
    // The output of a source: each value the target's setting when not 0,
    // else derived (the nearest standard rate, 8 or 16 bits, 1 or 2
    // channels).  The encoder may still ask for another width (MP3 takes
    // 16 bits), which the worker then delivers.
    static PcmFormat OutputFormat(const PcmFormat& source, const OutputPcm& settings);
    // True when the two paths name the same file: the same device and
    // inode when both exist, else the same path once made absolute and
    // free of "." "..", repeated '/' and links.
    static bool IsSameFile(const CString& strA, const CString& strB);

    const OutputPcm& GetOutputPcm(int nFormat) const;
    const EncoderSettings& GetEncoderSettings() const { return m_encSettings; }
    // What the last run saw (valid once it opened the source).
    PcmFormat GetSourceFormat() const { return m_srcFormat; }
    PcmFormat GetOutputFormat() const { return m_outFormat; }
    const TagRecord& GetSourceTag() const { return m_srcTag; }
    int GetBlockBytes() const { return m_nBlockBytes; }
    bool UsedResampler() const { return m_bResampling; }
    UINT64 GetBytesDone() const { return m_llBytesDone.load(); }
    UINT64 GetTotalBytes() const { return m_llTotalBytes; }

private:
    static constexpr int kFormatCount = 6;

    void Run();
    bool OpenSource();
    void ReadSourceTags();
    bool PrepareBuffers();
    bool OpenOutput();
    UINT ReadBlock(bool* pbLast);
    bool WriteBlock(const BYTE* pData, UINT nBytes, bool bLast);
    bool CloseOutput();
    void CleanUp();
    void Fail(ConvertResult r);
    void Join();

    // The job.
    CString m_strSource;
    CString m_strTarget;
    int m_nSourceFormat = -1;
    int m_nTargetFormat = -1;
    INT64 m_llRangeStart = 0;
    INT64 m_llRangeEnd = 0;
    INT64 m_llRangeLength = 0;
    BOOL m_bCopyTags = TRUE;
    int m_nWmaCodecIndex = 0;

    // Output settings of every target, by format code.
    std::array<OutputPcm, kFormatCount> m_outPcm{};
    EncoderSettings m_encSettings;

    // The run (the worker's alone while it runs).
    TagRecord m_srcTag;
    PcmFormat m_srcFormat{0, 0, 0};
    PcmFormat m_outFormat{0, 0, 0};
    std::unique_ptr<IAudioDecoder> m_pDecoder;
    std::unique_ptr<IAudioEncoder> m_pEncoder;
    EncoderSettings m_runSettings;
    bool m_bTargetExisted = false;  // before this run opened it
    bool m_bEncoderOpened = false;
    CReSampleLib m_resampler;
    bool m_bResampling = false;
    std::vector<BYTE> m_readBuf;
    std::vector<BYTE> m_outBuf;
    int m_nBlockBytes = 0;
    int m_nFrameBytes = 0;
    bool m_bEndOfSource = false;
    UINT64 m_llTotalBytes = 0;

    // Shared with the owner's thread.
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nProgress{0};
    std::atomic<UINT64> m_llBytesDone{0};
    std::atomic<ConvertResult> m_result{ConvertResult::None};
    ErrorReport m_encoderError;  // the worker's until the run has ended
    std::thread m_thread;
};
