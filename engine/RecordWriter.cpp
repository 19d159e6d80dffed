#include "engine/RecordWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The most the writer hands the encoder at once, so that the flush pacing
// gets its turn while a long backlog drains.
constexpr size_t kMaxPieceBytes = 256 * 1024;
// The writer looks at the ring at least this often when nothing wakes it
// (and at least once per flush interval, and when a flush falls due).
// Longer than the wake-up mark below, so that while sound comes the mark
// wakes the writer and this look never does.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
// The capture wakes the writer only once this much sound waits (or at a
// marker): the capture hands over a tenth of a second at a time, and a
// wake-up per capture buffer would cost more than the writing.  A flush
// makes as much durable as before: the writer empties the ring first.
constexpr UINT kWakeMs = 500;

UINT FrameBytesOf(const PcmFormat& pcm) {
    const int bytes = pcm.nChannels * ((pcm.nBitsPerSample + 7) / 8);
    return bytes > 0 ? static_cast<UINT>(bytes) : 1u;
}

}  // namespace

size_t CRecordWriter::RingBytesFor(const PcmFormat& pcm, size_t nLimitBytes) {
    const UINT64 frame = FrameBytesOf(pcm);
    const UINT64 rate = pcm.nSampleRate > 0 ? static_cast<UINT64>(pcm.nSampleRate) : 44100u;
    UINT64 bytes = rate * frame * kRingSeconds;
    UINT64 ceiling = kMaxRingBytes;
    if (nLimitBytes > 0 && nLimitBytes < ceiling) ceiling = nLimitBytes;
    bytes = std::min(bytes, ceiling);
    bytes = std::max<UINT64>(bytes / frame * frame, frame);
    return static_cast<size_t>(bytes);
}

CRecordWriter::CRecordWriter(const PcmFormat& pcm, size_t nRingBytes, DWORD dwFlushIntervalMs)
    : m_pcm(pcm),
      m_nFrameBytes(FrameBytesOf(pcm)),
      m_nRingBytes(std::max<size_t>(nRingBytes / m_nFrameBytes * m_nFrameBytes, m_nFrameBytes)),
      m_nWakeBytes(std::max<size_t>(std::min<size_t>(static_cast<size_t>(std::max(pcm.nSampleRate, 1)) * kWakeMs / 1000,
                                                     m_nRingBytes / m_nFrameBytes / 4) *
                                        m_nFrameBytes,
                                    m_nFrameBytes)),
      m_flushInterval(dwFlushIntervalMs),
      m_ring(new BYTE[m_nRingBytes]) {
    // Touched now, so that the capture never meets a fresh page.
    std::memset(m_ring.get(), 0, m_nRingBytes);
}

CRecordWriter::~CRecordWriter() {
    MarkStop();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_bClosing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool CRecordWriter::Start(std::unique_ptr<IAudioEncoder> encoder, const CString& strPath) {
    if (m_thread.joinable() || !encoder) return false;
    m_encoder = std::move(encoder);
    m_report = Report{};
    m_report.strPath = strPath;
    m_report.pcm = m_pcm;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_strCurrentPath = strPath;
    }
    BeginFile();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_encoder->Close();
        m_bFileOpen = false;
        m_bDone = true;
        return false;
    }
    m_bStarted = true;
    return true;
}

// ---------------------------------------------------------------------
// The producer

void CRecordWriter::Push(const BYTE* pData, UINT nBytes) {
    if (!pData || nBytes == 0 || m_bStopMarked) return;
    const UINT64 head = m_head.load(std::memory_order_relaxed);
    const UINT64 tail = m_tail.load(std::memory_order_acquire);
    const size_t room = m_nRingBytes - static_cast<size_t>(head - tail);
    const size_t fit = std::min<size_t>(nBytes, room) / m_nFrameBytes * m_nFrameBytes;
    if (fit > 0) {
        // A loss noted before these bytes goes in front of them.
        PublishOpenLoss();
        const size_t at = static_cast<size_t>(head % m_nRingBytes);
        const size_t first = std::min(fit, m_nRingBytes - at);
        std::memcpy(m_ring.get() + at, pData, first);
        if (fit > first) std::memcpy(m_ring.get(), pData + first, fit - first);
        m_head.store(head + fit, std::memory_order_release);
        if (head + fit - tail >= m_nWakeBytes) m_wake.notify_one();
    }
    if (fit < nBytes) {
        const UINT64 lost = (nBytes - fit + m_nFrameBytes - 1) / m_nFrameBytes;
        m_openLoss += lost;
        m_lostFrames.fetch_add(lost, std::memory_order_relaxed);
    }
}

void CRecordWriter::NoteLoss(UINT64 nFrames) {
    if (nFrames == 0 || m_bStopMarked) return;
    m_openLoss += nFrames;
    m_lostFrames.fetch_add(nFrames, std::memory_order_relaxed);
}

void CRecordWriter::PublishOpenLoss() {
    if (m_openLoss == 0) return;
    const UINT64 used = m_eventHead.load(std::memory_order_relaxed) - m_eventTail.load(std::memory_order_acquire);
    // A full queue: the loss stays open and merges with the next one (the
    // count is right, only its place is then approximate).
    if (used >= kEvents - kMarkerReserve) return;
    if (PushEvent(EventKind::Loss, m_openLoss)) m_openLoss = 0;
}

bool CRecordWriter::PushEvent(EventKind kind, UINT64 llFrames) {
    const UINT64 head = m_eventHead.load(std::memory_order_relaxed);
    if (head - m_eventTail.load(std::memory_order_acquire) >= kEvents) return false;
    Event& e = m_events[head % kEvents];
    e.kind = kind;
    e.llRingPos = m_head.load(std::memory_order_relaxed);
    e.llFrames = llFrames;
    m_eventHead.store(head + 1, std::memory_order_release);
    m_wake.notify_one();
    return true;
}

bool CRecordWriter::MarkSplit() {
    if (m_bStopMarked) return false;
    // A loss at the very end belongs to the file that ends here.
    if (m_openLoss > 0 && PushEvent(EventKind::Loss, m_openLoss)) m_openLoss = 0;
    return PushEvent(EventKind::Split, 0);
}

bool CRecordWriter::MarkStop() {
    if (m_bStopMarked) return true;
    if (m_openLoss > 0 && PushEvent(EventKind::Loss, m_openLoss)) m_openLoss = 0;
    m_bStopMarked = PushEvent(EventKind::Stop, 0);
    return m_bStopMarked;
}

// ---------------------------------------------------------------------
// The owner

void CRecordWriter::SetNextFile(std::unique_ptr<IAudioEncoder> encoder, const CString& strPath,
                                const EncoderSettings& settings, const TagRecord& tag) {
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_nextFiles.push_back(NextFile{std::move(encoder), strPath, settings, tag});
    }
    m_wake.notify_all();
}

void CRecordWriter::AbandonNextFile() { SetNextFile(nullptr, CString()); }

void CRecordWriter::TakeReports(std::vector<Report>* pOut) {
    std::lock_guard<std::mutex> lk(m_lock);
    for (Report& r : m_reports) pOut->push_back(std::move(r));
    m_reports.clear();
}

bool CRecordWriter::Wait(DWORD dwMs) {
    {
        std::unique_lock<std::mutex> lk(m_lock);
        auto done = [this] { return m_bDone.load(); };
        if (dwMs == INFINITE)
            m_doneCv.wait(lk, done);
        else if (!m_doneCv.wait_for(lk, std::chrono::milliseconds(dwMs), done))
            return false;
    }
    if (m_thread.joinable()) m_thread.join();
    return true;
}

CString CRecordWriter::CurrentPath() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_strCurrentPath;
}

// ---------------------------------------------------------------------
// The writer thread

void CRecordWriter::Run() {
    m_lastFlushEnd = std::chrono::steady_clock::now();
    for (;;) {
        // The head first: an event published after this read lies at or
        // after it, so the bytes up to it all belong before any later event.
        const UINT64 head = m_head.load(std::memory_order_acquire);
        const UINT64 evTail = m_eventTail.load(std::memory_order_relaxed);
        if (evTail < m_eventHead.load(std::memory_order_acquire)) {
            const Event e = m_events[evTail % kEvents];
            WriteUpTo(e.llRingPos);
            m_eventTail.store(evTail + 1, std::memory_order_release);
            if (e.kind == EventKind::Loss) {
                if (!m_bDiscard) {
                    m_report.llLostFrames += e.llFrames;
                    const UINT64 at = m_report.llWrittenFrames + m_report.llLostFrames - e.llFrames;
                    if (!m_report.spans.empty() &&
                        m_report.spans.back().llStartFrame + m_report.spans.back().llFrames == at)
                        m_report.spans.back().llFrames += e.llFrames;
                    else
                        m_report.spans.push_back(LossSpan{at, e.llFrames});
                }
                continue;
            }
            if (!m_bDiscard) FinishFile();
            if (e.kind == EventKind::Stop) break;
            m_bDiscard = !TakeNextFile();
            continue;
        }
        if (head > m_tail.load(std::memory_order_relaxed)) {
            WriteUpTo(head);
            continue;
        }
        MaybeFlush();
        WaitForWork();
    }
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_bDone = true;
    }
    m_doneCv.notify_all();
}

void CRecordWriter::WaitForWork() {
    // Sound that came below the wake-up mark is written (and then flushed)
    // within about one flush interval.
    const std::chrono::milliseconds look =
        m_flushInterval.count() > 0 ? std::min<std::chrono::milliseconds>(kIdleWait, m_flushInterval) : kIdleWait;
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(look);
    if (m_bDirty && m_encoder && m_bFileOpen) {
        const auto due = m_lastFlushEnd + m_flushInterval - std::chrono::steady_clock::now();
        wait = std::max(std::min(wait, due), std::chrono::steady_clock::duration::zero());
    }
    std::unique_lock<std::mutex> lk(m_lock);
    m_wake.wait_for(lk, wait, [this] {
        return m_head.load(std::memory_order_acquire) > m_tail.load(std::memory_order_relaxed) ||
               m_eventHead.load(std::memory_order_acquire) > m_eventTail.load(std::memory_order_relaxed);
    });
}

void CRecordWriter::WriteUpTo(UINT64 llUpTo) {
    UINT64 tail = m_tail.load(std::memory_order_relaxed);
    while (tail < llUpTo) {
        const size_t at = static_cast<size_t>(tail % m_nRingBytes);
        size_t n = std::min<size_t>(static_cast<size_t>(llUpTo - tail), m_nRingBytes - at);
        n = std::min(n, kMaxPieceBytes);
        if (!m_bDiscard) WriteBytes(m_ring.get() + at, n);
        tail += n;
        m_tail.store(tail, std::memory_order_release);
        if (!m_bDiscard) MaybeFlush();
    }
}

void CRecordWriter::WriteBytes(const BYTE* p, size_t n) {
    const UINT64 frames = n / m_nFrameBytes;
    if (m_encoder && m_bFileOpen) {
        errno = 0;
        if (m_encoder->Write(p, static_cast<UINT>(n))) {
            m_report.llWrittenFrames += frames;
            m_bDirty = true;
            return;
        }
        // Counted before the failure shows.
        const int error = errno;
        CountLoss(frames);
        FailFile(error);
        return;
    }
    // The file failed: these frames are lost.
    CountLoss(frames);
}

void CRecordWriter::CountLoss(UINT64 llFrames) {
    if (llFrames == 0) return;
    const UINT64 at = m_report.llWrittenFrames + m_report.llLostFrames;
    m_report.llLostFrames += llFrames;
    m_lostFrames.fetch_add(llFrames, std::memory_order_relaxed);
    if (!m_report.spans.empty() && m_report.spans.back().llStartFrame + m_report.spans.back().llFrames == at)
        m_report.spans.back().llFrames += llFrames;
    else
        m_report.spans.push_back(LossSpan{at, llFrames});
}

void CRecordWriter::MaybeFlush() {
    if (!m_bDirty || !m_encoder || !m_bFileOpen) return;
    if (std::chrono::steady_clock::now() - m_lastFlushEnd < m_flushInterval) return;
    errno = 0;
    const bool started = StartOverIfCut();
    const bool ok = started && m_encoder->Flush();
    const int error = errno;
    if (ok) LookAtFile();
    m_lastFlushEnd = std::chrono::steady_clock::now();
    m_bDirty = false;
    if (started && !ok) FailFile(error);
}

bool CRecordWriter::StartOverIfCut() {
    if (!takefile::IsCut(m_encoder->FileDescriptor())) return true;
    // What the file held is gone; what follows makes a whole file again.
    m_report.bCut = true;
    m_fileState = FileState::Cut;
    errno = 0;
    if (m_encoder->StartOver()) return true;
    FailFile(errno);
    return false;
}

void CRecordWriter::BeginFile() {
    m_bFileOpen = m_encoder->IsOpen();
    m_fileId = takefile::IdOf(m_encoder->FileDescriptor());
    m_fileState = FileState::Normal;
}

void CRecordWriter::LookAtFile() {
    const int fd = m_encoder ? m_encoder->FileDescriptor() : -1;
    if (!takefile::IsDeleted(fd)) return;
    // Everything written is on the disk (the flush before saw to it), in
    // a file that has no name: it gets its name back.
    const int error = takefile::Recreate(fd, m_report.strPath);
    if (error != 0) {
        m_report.nRecreateError = error;
        m_fileState = FileState::Deleted;
        return;
    }
    m_fileId = takefile::IdOf(fd);
    m_report.bRecreated = true;
    m_report.nRecreateError = 0;
    m_fileState = FileState::Recreated;
}

void CRecordWriter::FailFile(int nError) {
    m_report.bWriteFailed = true;
    m_report.nFileError = nError;
    // What was written stays a valid file.
    if (m_encoder) {
        m_encoder->Close();
        m_report.llKeptFrames = m_encoder->FramesInFile();
    }
    m_llKeptFrames = m_report.llKeptFrames;
    m_bFileOpen = false;
    // Shown last: whoever sees the failure finds the file closed.
    m_nFileError = nError;
    m_bFailed = true;
}

void CRecordWriter::FinishFile() {
    bool deleted = false;
    if (m_encoder) {
        if (m_bFileOpen) {
            errno = 0;
            // Cut short since the last look: started over before the end
            // goes in (a failure to is told as a failed write).
            if (StartOverIfCut() && m_bDirty && !m_encoder->Flush()) {
                m_report.bWriteFailed = true;
                m_report.nFileError = errno;
            }
            m_bDirty = false;
            // Deleted since the last look: made again before the end goes in.
            if (!m_report.bWriteFailed) LookAtFile();
            deleted = takefile::IsDeleted(m_encoder->FileDescriptor());
            m_report.bClosed = m_encoder->Close() && !m_report.bWriteFailed;
            if (m_report.bWriteFailed) m_report.llKeptFrames = m_encoder->FramesInFile();
        }
        m_report.tag = m_encoder->WriteTagAfterClose();
    }
    if (deleted || m_fileState == FileState::Deleted) {
        m_report.bFileLost = true;
        if (m_report.nRecreateError == 0) m_report.nRecreateError = ENOENT;
    } else if (m_fileId.valid && !takefile::PathLeadsTo(m_report.strPath, m_fileId)) {
        m_report.bMovedAway = true;
    }
    m_bFileOpen = false;
    m_encoder.reset();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_reports.push_back(std::move(m_report));
    }
    m_report = Report{};
    m_report.pcm = m_pcm;
}

bool CRecordWriter::TakeNextFile() {
    NextFile next;
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_wake.wait(lk, [this] { return !m_nextFiles.empty() || m_bClosing; });
        if (m_nextFiles.empty()) return false;
        next = std::move(m_nextFiles.front());
        m_nextFiles.pop_front();
        m_strCurrentPath = next.strPath;
    }
    if (!next.encoder) return false;
    m_report.strPath = next.strPath;
    m_lastFlushEnd = std::chrono::steady_clock::now();
    // The file before is closed: an encoder that a library has only one
    // of is free again.
    errno = 0;
    if (!next.encoder->Open(next.strPath, next.settings, next.tag)) {
        const int error = errno;
        m_bFileOpen = false;
        m_fileId = takefile::Id{};
        m_fileState = FileState::Normal;
        m_report.bOpenFailed = true;
        m_report.nFileError = error;
        // Shown last, as a failed write is.
        m_nFileError = error;
        m_bOpenFailed = true;
        m_bFailed = true;
        return true;
    }
    m_encoder = std::move(next.encoder);
    m_bOpenFailed = false;
    m_bFailed = false;
    m_nFileError = 0;
    m_llKeptFrames = 0;
    BeginFile();
    return true;
}
