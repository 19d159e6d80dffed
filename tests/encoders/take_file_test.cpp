// A take's file as its record writer keeps it, with the formats' real
// encoders: deleted during the take (its folder removed), it is made again
// at its path with everything written and the take goes on into it; cut
// short by another program, it starts over as a whole file of its format
// with what follows; moved away, the take goes on in the moved file and
// nothing is written to what is at the path then (a link put there
// receives no tag); deleted with its path taken by another file, the take
// is reported lost and that file is left alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "engine/RecordWriter.h"
#include "tests/convert/convert_util.h"
#include "tests/encoders/file_end.h"
#include "tests/encoders/peer_read.h"

using namespace convtest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_wmaLibrary = ::testing::AddGlobalTestEnvironment(new WmaLibrary);

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;
const PcmFormat kPcm{kRate, 16, 2};
constexpr DWORD kFlushMs = 100;

// A tone with a little noise, as in the flush tests.
std::vector<uint8_t> Signal(size_t frames) {
    std::vector<uint8_t> v(frames * kFrameBytes);
    uint32_t seed = 99;
    for (size_t i = 0; i < frames * 2; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int s = static_cast<int>(6000 * std::sin(2 * M_PI * 523.0 * static_cast<double>(i / 2) / kRate)) +
                      static_cast<int>(seed >> 27) - 16;
        v[i * 2] = static_cast<uint8_t>(s & 0xff);
        v[i * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xff);
    }
    return v;
}

// Looks again until pred holds, for at most 10 s (the writer's own state
// has no event to wait on).
bool Soon(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// One take into one file through a record writer that flushes every 100 ms.
struct Take {
    std::unique_ptr<CRecordWriter> writer;
    std::vector<uint8_t> input = Signal(static_cast<size_t>(kRate) * 4);
    size_t pushed = 0;

    void Begin(int nFormat, const std::string& path) {
        std::unique_ptr<IAudioEncoder> enc = FindCodec(nFormat)->createEncoder();
        TagRecord tag;
        tag.strTitle = L"Kept take";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(enc->Open(Wide(path), EncoderSettings{}, tag));
        writer = std::make_unique<CRecordWriter>(kPcm, CRecordWriter::RingBytesFor(kPcm), kFlushMs);
        ASSERT_TRUE(writer->Start(std::move(enc), Wide(path)));
    }
    // Pushes a second of sound and waits until the writer wrote it.
    void PushSecond() {
        const size_t bytes = static_cast<size_t>(kRate) * kFrameBytes;
        for (size_t at = 0; at < bytes; at += bytes / 10) writer->Push(&input[pushed + at], bytes / 10);
        pushed += bytes;
        ASSERT_TRUE(Soon([&] { return writer->PendingBytes() == 0; }));
    }
    CRecordWriter::Report Finish() {
        writer->MarkStop();
        EXPECT_TRUE(writer->Wait(20000));
        std::vector<CRecordWriter::Report> reports;
        writer->TakeReports(&reports);
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? CRecordWriter::Report{} : reports[0];
    }
};

// The file holds the whole take, read by the peers without a complaint,
// with its tag (but WAV, which has none).
void ExpectWholeTake(int nFormat, const std::string& path, const Take& take) {
    const peerread::PeerReading r = peerread::ReadWithPeers(path, nFormat == FMT_FLAC);
    EXPECT_EQ(r.complaints, "");
    const double seconds = static_cast<double>(r.pcm.size() / kFrameBytes) / kRate;
    const double pushed = static_cast<double>(take.pushed / kFrameBytes) / kRate;
    EXPECT_NEAR(seconds, pushed, 0.06) << path;
    const bool lossless = nFormat == FMT_WAV || nFormat == FMT_FLAC || nFormat == FMT_APE;
    if (lossless) {
        ASSERT_EQ(r.pcm.size(), take.pushed);
        EXPECT_EQ(std::memcmp(r.pcm.data(), take.input.data(), take.pushed), 0);
    }
    if (nFormat != FMT_WAV) {
        const auto tags = ReadTags(path);
        const auto title = tags.count("TIT2") ? tags.at("TIT2") : tags.count("title") ? tags.at("title") : "";
        EXPECT_EQ(title, "Kept take") << path;
    }
}

struct FormatCase {
    const char* name;
    int nFormat;
    const char* ext;
};
std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

const FormatCase kFormats[] = {
    {"wav", FMT_WAV, "wav"}, {"mp3", FMT_MP3, "mp3"}, {"flac", FMT_FLAC, "flac"},
    {"ogg", FMT_OGG, "ogg"}, {"ape", FMT_APE, "ape"}, {"wma", FMT_WMA, "wma"},
};

class DeletedTakeFile : public ::testing::TestWithParam<FormatCase> {};

// The recording's folder removed mid-take: at the next flush the writer
// makes folder and file again, with everything written so far, and the
// take goes on into it to its end.
TEST_P(DeletedTakeFile, IsMadeAgainWithEverythingAndTheTakeGoesOn) {
    const FormatCase& c = GetParam();
    const std::string folder = Scratch(std::string("removed_") + c.name);
    const std::string path = folder + "/take." + c.ext;
    Take take;
    ASSERT_NO_FATAL_FAILURE(take.Begin(c.nFormat, path));
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    std::filesystem::remove_all(folder);
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_TRUE(Soon([&] { return take.writer->CurrentFileState() == CRecordWriter::FileState::Recreated; }))
        << "the deleted file was not made again";
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    const CRecordWriter::Report r = take.Finish();
    EXPECT_TRUE(r.bRecreated);
    EXPECT_FALSE(r.bFileLost);
    EXPECT_FALSE(r.bMovedAway);
    EXPECT_TRUE(r.bClosed);
    EXPECT_EQ(r.llLostFrames, 0u);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    ExpectWholeTake(c.nFormat, path, take);
}

INSTANTIATE_TEST_SUITE_P(Formats, DeletedTakeFile, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// What tells a file cut short through the descriptor that writes it: one
// shorter than the descriptor's offset (nothing written since the cut), or
// one with a hole where the cut-away bytes lay (written on since); a file
// written to its end, or started over at 0, is whole.
TEST(TakeFile, ACutFileIsShorterThanItsOffsetOrHasAHole) {
    const std::string path = Scratch("cut_look.bin");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> data(256 * 1024, 'x');
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    EXPECT_FALSE(takefile::IsCut(fd));
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_TRUE(takefile::IsCut(fd)) << "shorter than the offset";
    ASSERT_EQ(write(fd, data.data(), 4096), 4096);
    EXPECT_TRUE(takefile::IsCut(fd)) << "a hole before the last write";
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(data.size() + 4096)) << "the look moved the offset";
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    EXPECT_FALSE(takefile::IsCut(fd));
    close(fd);
}

class CutTakeFile : public ::testing::TestWithParam<FormatCase> {};

// The file emptied by another program mid-take (truncate -s 0): at the
// next flush the writer says so and the encoder starts the file over, so
// that it ends a whole file of its format, its header's sizes and counts
// those of what it holds: the end of the take, with no run of zeros
// where the cut-away part was.
TEST_P(CutTakeFile, StartsOverAsAWholeFileOfWhatFollows) {
    const FormatCase& c = GetParam();
    const std::string path = Scratch(std::string("cut_") + c.name + "." + c.ext);
    Take take;
    ASSERT_NO_FATAL_FAILURE(take.Begin(c.nFormat, path));
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_TRUE(Soon([&] { return take.writer->CurrentFileState() == CRecordWriter::FileState::Cut; }))
        << "the cut went unnoticed";
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    const CRecordWriter::Report r = take.Finish();
    EXPECT_TRUE(r.bCut);
    EXPECT_TRUE(r.bClosed);
    EXPECT_FALSE(r.bWriteFailed);
    EXPECT_FALSE(r.bRecreated);
    EXPECT_EQ(r.llLostFrames, 0u);

    const peerread::PeerReading read = peerread::ReadWithPeers(path, c.nFormat == FMT_FLAC);
    EXPECT_EQ(read.complaints, "");
    const size_t frames = read.pcm.size() / kFrameBytes;
    // The last second at least; from before the cut no more than what the
    // encoder held then (APE: up to a frame, 1.7 s).
    EXPECT_GE(frames, static_cast<size_t>(kRate)) << "decoded frames";
    EXPECT_LE(frames, static_cast<size_t>(kRate) * 37 / 10) << "decoded frames";
    EXPECT_NEAR(read.probeSeconds, static_cast<double>(frames) / kRate, 0.06) << "ffprobe's duration";
    // Its time begins at 0 (the numbers and times of frames, pages and
    // packets run on from there).
    std::string start;
    convtest::Run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of",
                   "csv=p=0", path},
                  &start);
    EXPECT_LT(std::atof(start.c_str()), 0.05) << "the stream starts at " << start;
    const fileend::Bytes bytes = ReadBytes(path);
    switch (c.nFormat) {
        case FMT_WAV: EXPECT_EQ(fileend::Wav(bytes), ""); break;
        case FMT_MP3: EXPECT_EQ(fileend::Mp3(bytes), ""); break;
        case FMT_OGG: EXPECT_EQ(fileend::Ogg(bytes), ""); break;
        case FMT_FLAC: EXPECT_EQ(fileend::Flac(bytes, frames), ""); break;
        case FMT_APE: EXPECT_EQ(fileend::Ape(bytes, frames), ""); break;
        case FMT_WMA: EXPECT_EQ(fileend::Asf(bytes), ""); break;
    }
    // Lossless: the take's last frames as they were pushed.
    if (c.nFormat == FMT_WAV || c.nFormat == FMT_FLAC || c.nFormat == FMT_APE) {
        ASSERT_LE(read.pcm.size(), take.pushed);
        EXPECT_EQ(std::memcmp(read.pcm.data(), &take.input[take.pushed - read.pcm.size()], read.pcm.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CutTakeFile, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Someone else's file, which a link put in the take's place leads to.
struct Victim {
    std::string path = Scratch("victim.txt");
    const std::string text = "leave me alone\n";
    Victim() { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    bool Untouched() const {
        const std::vector<uint8_t> b = ReadBytes(path);
        return std::string(b.begin(), b.end()) == text;
    }
};

// The MP3 file moved away mid-take and a link to another file put at its
// path: the take, its header and its tag go into the moved file; the file
// the link leads to gets nothing, and the report says the path no longer
// leads to the take.
TEST(TakeFile, ALinkSwappedInForTheFileReceivesNoTag) {
    const Victim victim;
    const std::string path = Scratch("swapped/take.mp3"), moved = Scratch("swapped/moved.mp3");
    Take take;
    ASSERT_NO_FATAL_FAILURE(take.Begin(FMT_MP3, path));
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.path.c_str(), path.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    const CRecordWriter::Report r = take.Finish();
    EXPECT_TRUE(victim.Untouched()) << "the file the link leads to was written";
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(r.bMovedAway);
    EXPECT_FALSE(r.bFileLost);
    EXPECT_EQ(r.tag, IAudioEncoder::TagResult::Written);
    ExpectWholeTake(FMT_MP3, moved, take);
    EXPECT_EQ(fileend::Mp3(ReadBytes(moved)), "");
}

// The same link put in place of the deleted file (ln -sf): the file cannot
// be made again there; the take is reported lost and the other file stays
// as it was.
TEST(TakeFile, ADeletedFileWhosePathIsTakenIsReportedLost) {
    const Victim victim;
    const std::string path = Scratch("taken/take.mp3");
    Take take;
    ASSERT_NO_FATAL_FAILURE(take.Begin(FMT_MP3, path));
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(victim.path.c_str(), path.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_TRUE(Soon([&] { return take.writer->CurrentFileState() == CRecordWriter::FileState::Deleted; }));
    const CRecordWriter::Report r = take.Finish();
    EXPECT_TRUE(r.bFileLost);
    EXPECT_EQ(r.nRecreateError, EEXIST);
    EXPECT_FALSE(r.bRecreated);
    EXPECT_TRUE(victim.Untouched());
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A WMA file moved mid-take: the writer's flushes and its end go on in
// the moved file (none reopens the path); the take is whole there.
TEST(TakeFile, MovingTheWmaFileDoesNotStopTheTake) {
    const std::string path = Scratch("moved/take.wma"), moved = Scratch("moved/elsewhere.wma");
    Take take;
    ASSERT_NO_FATAL_FAILURE(take.Begin(FMT_WMA, path));
    ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(take.PushSecond());
    EXPECT_FALSE(take.writer->HasFailed()) << "error " << take.writer->FileError();
    const CRecordWriter::Report r = take.Finish();
    EXPECT_FALSE(r.bWriteFailed);
    EXPECT_TRUE(r.bClosed);
    EXPECT_TRUE(r.bMovedAway);
    EXPECT_FALSE(std::filesystem::exists(path));
    ExpectWholeTake(FMT_WMA, moved, take);
    EXPECT_NEAR(ProbeSeconds(moved), 4.0, 0.1);
}

}  // namespace
