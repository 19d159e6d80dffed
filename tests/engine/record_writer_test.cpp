// The record writer with a fake encoder that can hold its writes and its
// flushes (a disk that stalls) or fail them: the ring keeps the order
// across its edge, markers cut files exactly, the producer never waits, a
// full ring and a failed file count what they lose, and flushes are paced.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/RecordWriter.h"

namespace {

using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

// What a fake encoder saw, shared with the test; its writes or flushes
// wait while their gate is closed.
struct FakeDisk {
    std::mutex m;
    std::condition_variable cv;
    bool writeGate = true;  // open
    bool flushGate = true;
    bool writeWaiting = false;
    int failAtWrite = -1;  // the write (counted from 0) that fails
    std::vector<Bytes> files;
    std::vector<bool> closed;
    int openFiles = 0;
    bool openedBeside = false;  // a file was opened while another was open
    int writes = 0;
    struct Span {
        Clock::time_point start, end;
    };
    std::vector<Span> flushes;
    std::vector<Clock::time_point> writeTimes;

    void SetWriteGate(bool open) {
        std::lock_guard<std::mutex> lk(m);
        writeGate = open;
        cv.notify_all();
    }
    void SetFlushGate(bool open) {
        std::lock_guard<std::mutex> lk(m);
        flushGate = open;
        cv.notify_all();
    }
    // Waits (bounded) until pred holds under the lock.
    bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
    }
    size_t Total() {
        size_t n = 0;
        for (const Bytes& f : files) n += f.size();
        return n;
    }
};

class FakeEncoder final : public IAudioEncoder {
public:
    // An encoder opened already (a take's first, as the engine hands it
    // over); or, with bOpened false, one its writer opens, which fails
    // with nOpenError when that is not 0.
    explicit FakeEncoder(FakeDisk* d, int flushDelayMs = 0, bool bOpened = true, int nOpenError = 0)
        : m_disk(d), m_flushDelayMs(flushDelayMs), m_nOpenError(nOpenError), m_open(bOpened) {
        std::lock_guard<std::mutex> lk(d->m);
        m_index = d->files.size();
        d->files.emplace_back();
        d->closed.push_back(false);
        if (m_open) ++d->openFiles;
    }
    bool Describe(const EncoderSettings&, StreamInfo*) const override { return true; }
    bool Open(const CString&, const EncoderSettings&, const TagRecord&) override {
        std::lock_guard<std::mutex> lk(m_disk->m);
        if (m_disk->openFiles > 0) m_disk->openedBeside = true;
        if (m_nOpenError) {
            errno = m_nOpenError;
            return false;
        }
        m_open = true;
        ++m_disk->openFiles;
        return true;
    }
    bool IsOpen() const override { return m_open; }
    bool Write(const BYTE* p, UINT n) override {
        std::unique_lock<std::mutex> lk(m_disk->m);
        m_disk->writeWaiting = true;
        m_disk->cv.notify_all();
        m_disk->cv.wait(lk, [&] { return m_disk->writeGate; });
        m_disk->writeWaiting = false;
        if (m_disk->writes++ == m_disk->failAtWrite) {
            errno = ENOSPC;
            return false;
        }
        m_disk->files[m_index].insert(m_disk->files[m_index].end(), p, p + n);
        m_disk->writeTimes.push_back(Clock::now());
        m_disk->cv.notify_all();
        return true;
    }
    bool Flush() override {
        const auto start = Clock::now();
        std::unique_lock<std::mutex> lk(m_disk->m);
        m_disk->cv.wait(lk, [&] { return m_disk->flushGate; });
        // A disk that takes its time for every sync.
        if (m_flushDelayMs) m_disk->cv.wait_for(lk, std::chrono::milliseconds(m_flushDelayMs), [] { return false; });
        m_disk->flushes.push_back({start, Clock::now()});
        m_disk->cv.notify_all();
        return true;
    }
    bool Close() override {
        std::lock_guard<std::mutex> lk(m_disk->m);
        if (m_open) --m_disk->openFiles;
        m_open = false;
        m_disk->closed[m_index] = true;
        m_disk->cv.notify_all();
        return true;
    }
    UINT64 FramesInFile() const override {
        std::lock_guard<std::mutex> lk(m_disk->m);
        return m_disk->files[m_index].size() / 4;
    }
    bool StartOver() override { return true; }

private:
    FakeDisk* m_disk;
    int m_flushDelayMs;
    int m_nOpenError;
    size_t m_index = 0;
    bool m_open;
};

// The next file of a split, as the engine hands it over: not yet open.
std::unique_ptr<FakeEncoder> NextFile(FakeDisk* d, int nOpenError = 0) {
    return std::make_unique<FakeEncoder>(d, 0, false, nOpenError);
}

// 16-bit stereo, 4 bytes a frame.
const PcmFormat kPcm{1000, 16, 2};

// n bytes of a pattern that never repeats within a test: byte i of the
// take is (i * 7 + i / 251) & 0xFF.
Bytes Pattern(size_t from, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(((from + i) * 7 + (from + i) / 251) & 0xFF);
    return b;
}

struct WriterFixture : testing::Test {
    FakeDisk disk;
    std::unique_ptr<CRecordWriter> writer;
    size_t pushed = 0;

    void Begin(size_t ringBytes, DWORD flushMs = 2000, int flushDelayMs = 0) {
        writer = std::make_unique<CRecordWriter>(kPcm, ringBytes, flushMs);
        ASSERT_TRUE(writer->Start(std::make_unique<FakeEncoder>(&disk, flushDelayMs), L"a"));
    }
    void Push(size_t n) {
        const Bytes b = Pattern(pushed, n);
        writer->Push(b.data(), static_cast<UINT>(n));
        pushed += n;
    }
    // Waits until the files hold n bytes together and the ring is empty.
    void WaitWritten(size_t n) {
        ASSERT_TRUE(disk.WaitFor([&] {
            size_t t = 0;
            for (const Bytes& f : disk.files) t += f.size();
            return t >= n;
        })) << "the writer did not write " << n << " bytes";
        // The ring's room comes back just after the write returns.
        ASSERT_TRUE(WriterSoon([&] { return writer->PendingBytes() == 0; })) << writer->PendingBytes();
    }
    // The writer's own state has no event to wait on: looks again until
    // pred holds, for at most 5 s.
    static bool WriterSoon(const std::function<bool()>& pred) {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!pred() && Clock::now() < until) std::this_thread::yield();
        return pred();
    }
    std::vector<CRecordWriter::Report> Finish() {
        writer->MarkStop();
        EXPECT_TRUE(writer->Wait(5000));
        std::vector<CRecordWriter::Report> r;
        writer->TakeReports(&r);
        return r;
    }
};

using RecordWriterTest = WriterFixture;

// Pieces that do not divide the ring cross its edge at ever other places;
// the file gets every byte once, in order.
TEST_F(RecordWriterTest, WrapsAroundTheRingInOrder) {
    Begin(1000);
    for (size_t n : {300, 300, 300, 300, 120, 996, 4, 700, 52}) {
        Push(n);
        WaitWritten(pushed);
    }
    const auto reports = Finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(disk.files[0], Pattern(0, pushed));
    EXPECT_TRUE(disk.closed[0]);
    EXPECT_TRUE(reports[0].bClosed);
    EXPECT_EQ(reports[0].llWrittenFrames, pushed / 4);
    EXPECT_EQ(reports[0].llLostFrames, 0u);
    EXPECT_EQ(writer->LostFrames(), 0u);
}

// A split marked when the ring is full to its very edge: the first file
// ends with the last byte before the edge, the next begins with the first
// byte after it (written at the ring's start), also when that file comes
// only after its sound.
TEST_F(RecordWriterTest, SplitAtTheRingsEdgeCutsExactly) {
    Begin(1000);
    disk.SetWriteGate(false);
    Push(400);
    ASSERT_TRUE(disk.WaitFor([&] { return disk.writeWaiting; }));
    Push(600);  // the ring is full: head at its edge
    EXPECT_TRUE(writer->MarkSplit());
    disk.SetWriteGate(true);
    ASSERT_TRUE(disk.WaitFor([&] { return disk.closed[0]; }));
    Push(500);  // from the ring's start
    writer->SetNextFile(NextFile(&disk), L"b");
    WaitWritten(1500);
    const auto reports = Finish();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(disk.files[0], Pattern(0, 1000));
    EXPECT_EQ(disk.files[1], Pattern(1000, 500));
    EXPECT_EQ(reports[0].strPath, CString(L"a"));
    EXPECT_EQ(reports[1].strPath, CString(L"b"));
    EXPECT_EQ(writer->LostFrames(), 0u);
}

// The next file of a split is opened only once the file before it is
// closed, however far behind the writer is (a codec library may have one
// encoder for the whole process).  One that cannot be made fails the take
// at once: the file before it keeps everything up to the split, what
// follows is counted as lost in the failed file's report, which says why;
// a later split's file that can be made goes on normally.
TEST_F(RecordWriterTest, ASplitsNextFileIsOpenedAfterTheFileBeforeAndMayFail) {
    Begin(1000);
    disk.SetWriteGate(false);
    Push(400);
    ASSERT_TRUE(disk.WaitFor([&] { return disk.writeWaiting; }));
    EXPECT_TRUE(writer->MarkSplit());
    writer->SetNextFile(NextFile(&disk, EACCES), L"b");
    Push(200);
    EXPECT_FALSE(writer->HasFailed());  // the writer is still at the file before
    disk.SetWriteGate(true);
    ASSERT_TRUE(WriterSoon([&] { return writer->HasOpenFailed(); }));
    EXPECT_TRUE(writer->HasFailed());
    EXPECT_EQ(writer->FileError(), EACCES);
    EXPECT_EQ(writer->CurrentPath(), CString(L"b"));
    EXPECT_FALSE(writer->IsFileOpen());
    EXPECT_TRUE(WriterSoon([&] { return writer->LostFrames() == 50; })) << writer->LostFrames();

    EXPECT_TRUE(writer->MarkSplit());
    writer->SetNextFile(NextFile(&disk), L"c");
    Push(300);
    WaitWritten(700);
    EXPECT_FALSE(writer->HasFailed());
    EXPECT_FALSE(writer->HasOpenFailed());
    const auto reports = Finish();
    EXPECT_FALSE(disk.openedBeside) << "a next file was opened while the file before was open";
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(disk.files[0], Pattern(0, 400));
    EXPECT_TRUE(reports[0].bClosed);
    EXPECT_EQ(reports[0].llLostFrames, 0u);
    EXPECT_EQ(reports[1].strPath, CString(L"b"));
    EXPECT_TRUE(reports[1].bOpenFailed);
    EXPECT_FALSE(reports[1].bClosed);
    EXPECT_EQ(reports[1].nFileError, EACCES);
    EXPECT_EQ(reports[1].llWrittenFrames, 0u);
    EXPECT_EQ(reports[1].llLostFrames, 50u);
    EXPECT_TRUE(disk.files[1].empty());
    EXPECT_EQ(disk.files[2], Pattern(600, 300));
    EXPECT_TRUE(reports[2].bClosed);
    EXPECT_FALSE(reports[2].bOpenFailed);
    EXPECT_EQ(writer->LostFrames(), 50u);
}

// A split whose next file never comes: what follows it is dropped, not
// counted as lost, and the writer ends at the stop.
TEST_F(RecordWriterTest, AnAbandonedSplitDropsWhatFollows) {
    Begin(1000);
    Push(200);
    writer->MarkSplit();
    Push(200);
    writer->NoteLoss(5);
    Push(200);
    writer->AbandonNextFile();
    const auto reports = Finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(disk.files.size(), 1u);
    EXPECT_EQ(disk.files[0], Pattern(0, 200));
    EXPECT_EQ(reports[0].llLostFrames, 0u);
}

// A disk that stalls: the producer's calls return at once, what does not
// fit into the ring is counted with its place in the take, neighbouring
// losses (the ring's and the capture's) merge, and the stop finishes the
// file once the disk is back.
TEST_F(RecordWriterTest, AStalledDiskNeverStopsTheProducerAndLossIsPlaced) {
    Begin(1000);
    disk.SetWriteGate(false);
    Push(400);
    ASSERT_TRUE(disk.WaitFor([&] { return disk.writeWaiting; }));
    Push(600);
    Push(200);  // no room: 50 frames lost
    writer->NoteLoss(10);
    EXPECT_EQ(writer->LostFrames(), 60u);
    writer->MarkStop();  // returns while the writer is held
    EXPECT_FALSE(writer->IsDone());
    EXPECT_FALSE(writer->Wait(0));
    EXPECT_TRUE(writer->IsFileOpen());
    disk.SetWriteGate(true);
    ASSERT_TRUE(writer->Wait(5000));
    std::vector<CRecordWriter::Report> reports;
    writer->TakeReports(&reports);
    ASSERT_EQ(reports.size(), 1u);
    Bytes expect = Pattern(0, 1000);
    EXPECT_EQ(disk.files[0], expect);
    EXPECT_TRUE(disk.closed[0]);
    EXPECT_EQ(reports[0].llLostFrames, 60u);
    ASSERT_EQ(reports[0].spans.size(), 1u);
    EXPECT_EQ(reports[0].spans[0].llStartFrame, 250u);
    EXPECT_EQ(reports[0].spans[0].llFrames, 60u);
}

// Two losses with sound between them stay two spans, each at its place.
TEST_F(RecordWriterTest, SeparateLossesKeepTheirPlaces) {
    Begin(1000);
    Push(100);
    writer->NoteLoss(7);
    Push(100);
    WaitWritten(200);
    writer->NoteLoss(3);
    Push(40);
    const auto reports = Finish();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].spans.size(), 2u);
    EXPECT_EQ(reports[0].spans[0].llStartFrame, 25u);
    EXPECT_EQ(reports[0].spans[0].llFrames, 7u);
    EXPECT_EQ(reports[0].spans[1].llStartFrame, 25u + 7u + 25u);
    EXPECT_EQ(reports[0].spans[1].llFrames, 3u);
    EXPECT_EQ(reports[0].llWrittenFrames, 60u);
}

// A failed write ends the file at once (closed, what was written stays),
// says why and what the file keeps, and counts the failed piece and all
// that follows as lost.
TEST_F(RecordWriterTest, AFailedWriteClosesTheFileAndCountsTheRest) {
    Begin(1000);
    disk.failAtWrite = 1;
    Push(100);
    WaitWritten(100);
    Push(80);
    // The writer shows the failure last, once the file is closed.
    ASSERT_TRUE(WriterSoon([&] { return writer->HasFailed(); }));
    EXPECT_TRUE(disk.WaitFor([&] { return disk.closed[0]; }, 0));
    EXPECT_EQ(writer->FileError(), ENOSPC);
    EXPECT_EQ(writer->KeptFrames(), 25u);
    EXPECT_FALSE(writer->IsFileOpen());
    Push(40);
    const auto reports = Finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(disk.files[0], Pattern(0, 100));
    EXPECT_TRUE(reports[0].bWriteFailed);
    EXPECT_FALSE(reports[0].bClosed);
    EXPECT_EQ(reports[0].nFileError, ENOSPC);
    EXPECT_EQ(reports[0].llKeptFrames, 25u);
    EXPECT_EQ(reports[0].llLostFrames, 30u);
    ASSERT_EQ(reports[0].spans.size(), 1u);
    EXPECT_EQ(reports[0].spans[0].llStartFrame, 25u);
}

// Flushes come at most once per interval, counted from the end of the last
// one, so a slow one is never followed by another at once, and the writer
// writes between them.
TEST_F(RecordWriterTest, FlushesArePacedByWallTime) {
    constexpr int kIntervalMs = 60, kFlushMs = 90;
    Begin(100000, kIntervalMs, kFlushMs);
    const auto until = Clock::now() + std::chrono::milliseconds(700);
    while (Clock::now() < until) {
        Push(40);
        WaitWritten(pushed);
    }
    size_t paced = 0;
    {
        std::lock_guard<std::mutex> lk(disk.m);
        paced = disk.flushes.size();
    }
    Finish();
    std::lock_guard<std::mutex> lk(disk.m);
    ASSERT_GE(paced, 3u);
    for (size_t i = 1; i < paced; ++i) {
        EXPECT_GE(disk.flushes[i].start - disk.flushes[i - 1].end, std::chrono::milliseconds(kIntervalMs - 1))
            << "flush " << i;
        // Writes went on between the two.
        const bool wrote = std::any_of(disk.writeTimes.begin(), disk.writeTimes.end(), [&](Clock::time_point t) {
            return t > disk.flushes[i - 1].end && t < disk.flushes[i].start;
        });
        EXPECT_TRUE(wrote) << "nothing written before flush " << i;
    }
}

// The ring's size: a minute of the take's sound, whole frames, below the
// ceiling, and a test's lower limit.
TEST(RecordWriterRing, SizeIsBounded) {
    EXPECT_EQ(CRecordWriter::RingBytesFor(PcmFormat{44100, 16, 2}), 44100u * 4 * 60);
    EXPECT_EQ(CRecordWriter::RingBytesFor(PcmFormat{192000, 32, 2}), CRecordWriter::kMaxRingBytes);
    EXPECT_EQ(CRecordWriter::RingBytesFor(PcmFormat{44100, 24, 2}, 1001), 996u);
    EXPECT_EQ(CRecordWriter::RingBytesFor(PcmFormat{8000, 8, 1}, 1), 1u);
}

}  // namespace
