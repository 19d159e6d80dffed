// The record writer: everything of a take that touches a file or an
// encoder, on a thread of its own behind a preallocated ring.
//
// The capture side (the capture callback, or whoever holds the engine's
// capture lock) only copies whole frames into the ring and notes markers:
// a loss (frames that never reached the ring), a split (the next file
// begins here) and the stop (the take ends here).  Nothing it calls
// allocates, waits for a lock the writer holds across a file operation, or
// touches a file.  When the ring is full the frames that do not fit are
// counted as lost, never waited for.
//
// The writer thread owns the encoder and the file: it writes what the ring
// holds in order (woken by the capture once 500 ms of sound wait or at a
// marker, and looking by itself every 500 ms or when a flush falls due),
// makes what was written durable (the encoder's Flush) at most once every
// flush interval of wall time, measured from the end of the last flush so
// that a slow flush is never followed by another at once, switches files
// at a split marker, and at the stop marker finishes the file (Flush,
// Close, the tag that follows the close).  Each finished file leaves a
// report: whether it closed, how much was lost and where.
//
// A write or flush that fails ends that file at once (closed, cut back to
// its last whole frame); what arrives for it afterwards is counted as lost
// until its split or stop marker.
//
// The writer writes only to the file the take created, through the
// encoder's descriptor.  Before each flush it looks at that file: one that
// another program cut short is started over by the encoder (what it held
// is gone; what follows makes a whole file again).  After each flush, and
// before the close, it looks again: one that was deleted meanwhile (its
// folder removed, say) is made again at its path with everything written
// so far, and the take goes on into it; a file whose path leads elsewhere
// at the finish (moved or replaced) is reported, and nothing is written to
// what is there.
//
// A split's next file is opened here too, once the file before it is
// finished: never are two files of a take open at once (a codec library
// may have a single encoder in the whole process).  A next file that
// cannot be made fails like a write: what arrives for it is counted as
// lost until the next marker, and its report says why.
//
// Threads and locks:
//  - Push, NoteLoss, MarkSplit and MarkStop: one producer at a time (the
//    engine calls them under its capture lock).  Lock-free; they never
//    block.  LostFrames may be read from any thread.
//  - Start, SetNextFile, AbandonNextFile, TakeReports, Wait, IsDone,
//    HasFailed, HasOpenFailed, FileError and IsFileOpen: the owner's
//    thread (the user interface).  m_lock guards only the hand-over of
//    the next file, the reports and the wake-up; the writer never holds
//    it across a write, a flush, an open or a close.
//  - The destructor marks the stop (when not yet marked) and waits for the
//    writer to finish; no producer may call in meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/seam/AudioCodec.h"
#include "engine/TakeFile.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CRecordWriter {
public:
    // Frames that did not reach a file, from a position in it.
    struct LossSpan {
        UINT64 llStartFrame = 0;  // frames of the take before the loss (written and lost)
        UINT64 llFrames = 0;
    };
    // One finished file.
    struct Report {
        CString strPath;
        PcmFormat pcm;
        bool bClosed = false;      // Close succeeded
        bool bWriteFailed = false;  // a write or flush failed on the way
        int nFileError = 0;         // the system's error number of that failure
        UINT64 llKeptFrames = 0;    // after that failure: the frames the file holds
        IAudioEncoder::TagResult tag = IAudioEncoder::TagResult::NotNeeded;
        UINT64 llWrittenFrames = 0;
        UINT64 llLostFrames = 0;
        std::vector<LossSpan> spans;  // in order; neighbours merged
        // The file was deleted while it was written and made again at its
        // path, with everything written.
        bool bRecreated = false;
        // The file was deleted while it was written and could not be made
        // again (nRecreateError: why): the recording is gone.
        bool bFileLost = false;
        int nRecreateError = 0;
        // At the finish strPath led to another file or to none (the file
        // was moved or replaced): nothing was written there.
        bool bMovedAway = false;
        // A split's next file that could not be made (nFileError: why):
        // nothing of it is on the disk.
        bool bOpenFailed = false;
        // Another program cut the file short while it was written: what it
        // held until then is gone, and the file started over with what
        // came after.
        bool bCut = false;
    };
    // What became of the current file on the disk so far.
    enum class FileState { Normal, Recreated, Deleted, Cut };

    // The default ring: a minute of the take's PCM, at most kMaxRingBytes.
    static constexpr UINT64 kRingSeconds = 60;
    static constexpr UINT64 kMaxRingBytes = 40ull * 1024 * 1024;
    static constexpr DWORD kFlushIntervalMs = 1500;
    // The ring for a format, with nLimitBytes (when not 0) as a lower
    // ceiling than kMaxRingBytes; always whole frames, at least one.
    static size_t RingBytesFor(const PcmFormat& pcm, size_t nLimitBytes = 0);

    // The ring is allocated (and its pages touched) here, on the owner's
    // thread.
    CRecordWriter(const PcmFormat& pcm, size_t nRingBytes, DWORD dwFlushIntervalMs = kFlushIntervalMs);
    ~CRecordWriter();
    CRecordWriter(const CRecordWriter&) = delete;
    CRecordWriter& operator=(const CRecordWriter&) = delete;

    // Starts the thread with the take's first file, its encoder open.
    // False when the thread cannot be had (the encoder is closed then).
    bool Start(std::unique_ptr<IAudioEncoder> encoder, const CString& strPath);

    // ---- the producer
    // Copies nBytes (whole frames) into the ring; what does not fit is lost.
    void Push(const BYTE* pData, UINT nBytes);
    // nFrames that were lost before the next pushed frame (a discontinuity
    // reported by the capture).
    void NoteLoss(UINT64 nFrames);
    // The next file begins here (its encoder comes with SetNextFile).
    bool MarkSplit();
    // The take ends here.  Idempotent.
    bool MarkStop();
    // Frames lost so far in this take, all files together.
    UINT64 LostFrames() const { return m_lostFrames.load(std::memory_order_relaxed); }

    // ---- the owner
    // The file that follows the pending split marker: its encoder, not yet
    // open, which the writer opens on strPath with these settings and tag
    // once the file before it is finished.
    void SetNextFile(std::unique_ptr<IAudioEncoder> encoder, const CString& strPath,
                     const EncoderSettings& settings = {}, const TagRecord& tag = {});
    // No file follows the pending split: what comes after it is dropped.
    void AbandonNextFile();
    // Moves the reports of the files finished so far into *pOut.
    void TakeReports(std::vector<Report>* pOut);
    // Waits until the writer has ended (after the stop marker); false when
    // it is still running after dwMs (INFINITE: no limit).
    bool Wait(DWORD dwMs);
    bool IsDone() const { return m_bDone.load(); }
    // Start succeeded (a writer never started has nothing to finish).
    bool IsStarted() const { return m_bStarted; }
    // The current file failed (a write or flush, or it could not be made);
    // cleared by the next file.
    bool HasFailed() const { return m_bFailed.load(); }
    // The current file is a split's next file that could not be made
    // (HasFailed too); cleared by the next file.
    bool HasOpenFailed() const { return m_bOpenFailed.load(); }
    int FileError() const { return m_nFileError.load(); }
    // The frames the file that failed holds (what its close kept).
    UINT64 KeptFrames() const { return m_llKeptFrames.load(); }
    // The writer has a file open (the current one, not yet finished).
    bool IsFileOpen() const { return m_bFileOpen.load(); }
    // The current file was deleted and made again, or deleted and not
    // (yet) made again, or cut short; cleared by the next file.
    FileState CurrentFileState() const { return m_fileState.load(); }
    // The current file's path.
    CString CurrentPath();

    size_t RingBytes() const { return m_nRingBytes; }
    // Bytes in the ring not yet written (any thread).
    UINT64 PendingBytes() const {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
    }

private:
    enum class EventKind : BYTE { Loss, Split, Stop };
    struct Event {
        EventKind kind = EventKind::Loss;
        UINT64 llRingPos = 0;  // bytes pushed before it
        UINT64 llFrames = 0;   // Loss
    };
    static constexpr size_t kEvents = 4096;
    // Loss events leave this many slots to the markers.
    static constexpr size_t kMarkerReserve = 64;

    bool PushEvent(EventKind kind, UINT64 llFrames);
    void PublishOpenLoss();
    void Run();
    // Writes ring bytes [tail, upTo); false once the file failed.
    void WriteUpTo(UINT64 llUpTo);
    void WriteBytes(const BYTE* p, size_t n);
    void MaybeFlush();
    // Before a flush: a file that another program cut short is started
    // over (see the top); false when that failed (the file failed).
    bool StartOverIfCut();
    // After a flush: a file that was deleted is made again (see the top).
    void LookAtFile();
    // The writer's part of a new file: its identity, a fresh state.
    void BeginFile();
    void FailFile(int nError);
    void FinishFile();
    void CountLoss(UINT64 llFrames);
    // Waits for the next file of a split and opens it; false when the
    // split was abandoned.  A file that cannot be made is taken as one
    // that failed at once.
    bool TakeNextFile();
    void WaitForWork();

    const PcmFormat m_pcm;
    const UINT m_nFrameBytes;
    const size_t m_nRingBytes;
    const size_t m_nWakeBytes;  // the backlog at which a push wakes the writer
    const std::chrono::milliseconds m_flushInterval;
    std::unique_ptr<BYTE[]> m_ring;

    // The ring: bytes pushed (producer) and bytes consumed (writer), both
    // counted from the take's start.
    std::atomic<UINT64> m_head{0};
    std::atomic<UINT64> m_tail{0};
    // The events, in the producer's order.
    Event m_events[kEvents];
    std::atomic<UINT64> m_eventHead{0};
    std::atomic<UINT64> m_eventTail{0};
    // Producer only: a loss not yet published (neighbouring drops merge).
    UINT64 m_openLoss = 0;
    bool m_bStopMarked = false;
    std::atomic<UINT64> m_lostFrames{0};

    // Writer thread only.
    std::unique_ptr<IAudioEncoder> m_encoder;
    Report m_report;
    std::chrono::steady_clock::time_point m_lastFlushEnd;
    bool m_bDirty = false;     // written since the last flush
    bool m_bDiscard = false;   // the split's next file was abandoned

    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bOpenFailed{false};
    std::atomic<int> m_nFileError{0};
    std::atomic<UINT64> m_llKeptFrames{0};
    std::atomic<bool> m_bFileOpen{false};
    std::atomic<FileState> m_fileState{FileState::Normal};
    takefile::Id m_fileId;  // writer thread: the file the take created
    std::atomic<bool> m_bDone{false};
    bool m_bStarted = false;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_doneCv;
    // One entry per split marker, in order: the next file, or none (its
    // split was abandoned).
    struct NextFile {
        std::unique_ptr<IAudioEncoder> encoder;
        CString strPath;
        EncoderSettings settings;
        TagRecord tag;
    };
    std::deque<NextFile> m_nextFiles;
    bool m_bClosing = false;  // the destructor: no file follows any split
    std::vector<Report> m_reports;
    CString m_strCurrentPath;
    std::thread m_thread;
};
