// What a take leaves on disk when the program dies while the encoder is
// open: every format's encoder, reached through the codec table, is
// flushed as the record writer flushes it, and the file's bytes are copied
// as they stand (a killed process leaves the page cache behind, so the
// copy is what the next reader finds).  The peers must read at least the
// flushed audio without a single error, also after a few more writes; the
// file finished by Close must be the whole take with its tag.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>

#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "tests/convert/convert_util.h"
#include "tests/encoders/file_end.h"
#include "tests/encoders/peer_read.h"

using namespace convtest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_wmaLibrary = ::testing::AddGlobalTestEnvironment(new WmaLibrary);

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrameBytes = 2 * kChannels;
constexpr int kChunkFrames = kRate / 10;  // the capture's 100 ms buffers
constexpr double kFlushedSeconds = 10.0;
constexpr int kFlushEveryChunks = 20;     // every 2 s of sound
constexpr int kChunksAfterFlush = 3;

struct FormatCase {
    const char* name;
    int nFormat;
    const char* ext;
    bool bLossless;     // decoded sample for sample
    double lagSeconds;  // what the encoder itself still holds at a flush
    bool bFlacTest;     // `flac -t` must pass too
    int nWmaKbps = 0;   // a WMA bit rate other than the settings' own
    // Where a file that cannot grow stops (bytes after the open): a few
    // frames in, most likely in the middle of one.
    int nFullAfter = 60000;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

const FormatCase kCases[] = {
    // A lossy encoder keeps its look-ahead and a partial frame; WMA also
    // the packet it fills (0.2 s of the stream, also at a low bit rate).
    {"mp3", FMT_MP3, "mp3", false, 0.15, false},
    {"ogg", FMT_OGG, "ogg", false, 0.15, false},
    {"wma", FMT_WMA, "wma", false, 0.3, false},
    {"wma48", FMT_WMA, "wma", false, 0.3, false, 48},
    // FLAC frames are whole blocks of 4096; APE writes what it holds (a
    // frame is 73728 blocks, about 1.7 s).
    {"flac", FMT_FLAC, "flac", true, 0.1, true},
    {"ape", FMT_APE, "ape", true, 0.0, false, 0, 500000},
    {"wav", FMT_WAV, "wav", true, 0.0, false, 0, 60002},
};

EncoderSettings SettingsOf(const FormatCase& c) {
    EncoderSettings s;
    if (c.nWmaKbps) s.nWmaKbps = c.nWmaKbps;
    return s;
}

// Two tones with a little noise: every sample differs, and it compresses
// as sound does.
std::vector<uint8_t> Signal(size_t frames) {
    std::vector<uint8_t> v(frames * kFrameBytes);
    uint32_t seed = 777;
    for (size_t i = 0; i < frames; ++i) {
        for (int ch = 0; ch < kChannels; ++ch) {
            seed = seed * 1664525u + 1013904223u;
            const double f = ch ? 660.0 : 440.0;
            const int s = static_cast<int>(8000 * std::sin(2 * M_PI * f * static_cast<double>(i) / kRate)) +
                          static_cast<int>(seed >> 26) - 32;
            v[i * kFrameBytes + ch * 2] = static_cast<uint8_t>(s & 0xff);
            v[i * kFrameBytes + ch * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xff);
        }
    }
    return v;
}

// Checks one copy of the file: the peers read it without a complaint, at
// least minSeconds of it; lossless formats equal the input where they
// overlap.
void CheckReadable(const FormatCase& c, const std::string& file, const std::vector<uint8_t>& input,
                   double minSeconds, const char* what) {
    SCOPED_TRACE(what);
    const peerread::PeerReading r = peerread::ReadWithPeers(file, c.bFlacTest);
    EXPECT_EQ(r.complaints, "");
    EXPECT_GE(r.probeSeconds, minSeconds) << "ffprobe's duration";
    const size_t frames = r.pcm.size() / kFrameBytes;
    EXPECT_GE(static_cast<double>(frames) / kRate, minSeconds) << "decoded frames: " << frames;
    if (c.bLossless) {
        const size_t n = std::min(r.pcm.size(), input.size());
        EXPECT_EQ(std::memcmp(r.pcm.data(), input.data(), n), 0) << "the decoded audio differs from the input";
    }
}

class EncoderFlush : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EncoderFlush, FileOnDiskIsReadableAfterFlushAndCompleteAfterClose) {
    const FormatCase& c = GetParam();
    const CodecEntry* row = FindCodec(c.nFormat);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->createEncoder, nullptr);
    std::unique_ptr<IAudioEncoder> enc = row->createEncoder();
    const EncoderSettings settings = SettingsOf(c);
    StreamInfo info;
    ASSERT_TRUE(enc->Describe(settings, &info));
    ASSERT_EQ(info.pcm, (PcmFormat{kRate, 16, kChannels}));
    if (c.nWmaKbps) {
        ASSERT_EQ(info.nKbps, c.nWmaKbps);
    }

    const std::string path = Scratch(std::string("take.") + c.ext);
    TagRecord tag;
    tag.strTitle = L"Flushed take";
    ASSERT_TRUE(enc->Open(Wide(path), settings, tag));

    const int flushedChunks = static_cast<int>(kFlushedSeconds * 10);
    const std::vector<uint8_t> input = Signal(static_cast<size_t>(flushedChunks + kChunksAfterFlush) * kChunkFrames);
    const size_t chunkBytes = static_cast<size_t>(kChunkFrames) * kFrameBytes;
    int chunk = 0;
    for (; chunk < flushedChunks; ++chunk) {
        ASSERT_TRUE(enc->Write(&input[chunk * chunkBytes], static_cast<UINT>(chunkBytes)));
        if ((chunk + 1) % kFlushEveryChunks == 0) {
            ASSERT_TRUE(enc->Flush());
            if (chunk + 1 == flushedChunks) break;
            // Where a kill finds the file depends on where the encoder
            // stood at the flush: every flush counts.
            const std::string early = Scratch(std::string("early.") + c.ext);
            fs::copy_file(path, early, fs::copy_options::overwrite_existing);
            const std::string what = "killed right after the flush at " + std::to_string((chunk + 1) / 10) + " s";
            CheckReadable(c, early, input, (chunk + 1) / 10.0 - c.lagSeconds, what.c_str());
        }
    }
    ++chunk;
    // Nothing new: a flush again changes nothing and still succeeds.
    ASSERT_TRUE(enc->Flush());

    const std::string flushed = Scratch(std::string("flushed.") + c.ext);
    fs::copy_file(path, flushed, fs::copy_options::overwrite_existing);
    CheckReadable(c, flushed, input, kFlushedSeconds - c.lagSeconds, "killed right after a flush");

    for (; chunk < flushedChunks + kChunksAfterFlush; ++chunk) {
        ASSERT_TRUE(enc->Write(&input[chunk * chunkBytes], static_cast<UINT>(chunkBytes)));
    }
    const std::string later = Scratch(std::string("later.") + c.ext);
    fs::copy_file(path, later, fs::copy_options::overwrite_existing);
    CheckReadable(c, later, input, kFlushedSeconds - c.lagSeconds, "killed a few writes after a flush");

    ASSERT_TRUE(enc->Close());
    EXPECT_NE(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Failed);
    const double whole = static_cast<double>(input.size() / kFrameBytes) / kRate;
    CheckReadable(c, path, input, c.bLossless ? whole : whole - 0.05, "closed");
    if (c.bLossless) {
        EXPECT_EQ(Decode(path, kChannels).size() * 2, input.size()) << "the closed file's length";
    }
    // A recorded WAV file carries no tag.
    if (c.nFormat != FMT_WAV) {
        const auto tags = ReadTags(path);
        EXPECT_EQ(tags.count("title") + tags.count("TIT2"), 1u) << "the tag after the close";
    }
}

// A disk that fills up under the take: a write or a flush says so, no
// flush after that claims the file is whole, and the file the close
// leaves ends on its last whole frame, its headers giving what remains;
// a tag that does not fit leaves it so.  The peers read it without a
// complaint.
TEST_P(EncoderFlush, AFileThatCannotGrowEndsOnItsLastWholeFrame) {
    const FormatCase& c = GetParam();
    std::unique_ptr<IAudioEncoder> enc = FindCodec(c.nFormat)->createEncoder();
    const std::string path = Scratch(std::string("full.") + c.ext);
    TagRecord tag;
    tag.strTitle = L"A take on a full disk";
    ASSERT_TRUE(enc->Open(Wide(path), SettingsOf(c), tag));
    const std::vector<uint8_t> input = Signal(static_cast<size_t>(kRate) * 10);
    const size_t chunkBytes = static_cast<size_t>(kChunkFrames) * kFrameBytes;

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = fs::file_size(path) + static_cast<rlim_t>(c.nFullAfter);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    int error = 0;  // what the failed call left in errno: the reason the user is told
    for (size_t at = 0; at + chunkBytes <= input.size() && !failed; at += chunkBytes) {
        errno = 0;
        failed = !enc->Write(&input[at], static_cast<UINT>(chunkBytes));
        if (!failed && (at / chunkBytes + 1) % kFlushEveryChunks == 0) failed = !enc->Flush();
        error = errno;
    }
    const bool flushedAfter = enc->Flush();
    const bool closed = enc->Close();
    // Not a byte more: a tag that follows the close cannot go in.
    small.rlim_cur = fs::file_size(path);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const IAudioEncoder::TagResult tagged = enc->WriteTagAfterClose();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed) << "ten seconds went into a file that could take " << c.nFullAfter << " bytes";
    EXPECT_EQ(error, EFBIG) << "the reason of the failure";
    EXPECT_FALSE(flushedAfter);
    EXPECT_FALSE(closed);
    // MP3's tag follows the close; the other formats' come with the file.
    EXPECT_EQ(tagged, c.nFormat == FMT_MP3 ? IAudioEncoder::TagResult::Failed : IAudioEncoder::TagResult::NotNeeded);

    const peerread::PeerReading r = peerread::ReadWithPeers(path, c.bFlacTest);
    EXPECT_EQ(r.complaints, "");
    const size_t frames = r.pcm.size() / kFrameBytes;
    EXPECT_GT(frames, 0u) << "nothing of the take was kept";
    EXPECT_LT(frames, input.size() / kFrameBytes);
    if (c.bLossless) {
        EXPECT_EQ(std::memcmp(r.pcm.data(), input.data(), std::min(r.pcm.size(), input.size())), 0);
    }
    // What the encoder says the file keeps (the user is told it).
    EXPECT_NEAR(static_cast<double>(enc->FramesInFile()), static_cast<double>(frames), c.bLossless ? 0 : kRate / 10.0);
    const fileend::Bytes bytes = ReadBytes(path);
    EXPECT_LE(bytes.size(), small.rlim_cur);
    switch (c.nFormat) {
        case FMT_WAV: EXPECT_EQ(fileend::Wav(bytes), ""); break;
        case FMT_MP3: {
            size_t walked = 0;
            EXPECT_EQ(fileend::Mp3(bytes, &walked), "");
            std::string counted;
            convtest::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "a:0", "-show_entries",
                 "stream=nb_read_frames", "-of", "csv=p=0", path},
                &counted);
            EXPECT_EQ(std::strtoull(counted.c_str(), nullptr, 10), walked) << "the frames ffprobe reads";
            break;
        }
        case FMT_OGG: EXPECT_EQ(fileend::Ogg(bytes), ""); break;
        case FMT_FLAC: EXPECT_EQ(fileend::Flac(bytes, frames), ""); break;
        case FMT_APE: EXPECT_EQ(fileend::Ape(bytes, frames), ""); break;
        case FMT_WMA: EXPECT_EQ(fileend::Asf(bytes), ""); break;
    }
}

// Where a disk fills up under a take, by seconds of sound flushed the way
// the record writer flushes them (every 1.5 s).
struct FullCase {
    const FormatCase* format;
    double seconds;  // written when the disk fills
};
std::ostream& operator<<(std::ostream& os, const FullCase& c) { return os << c.format->name << " " << c.seconds; }

const FullCase kFullCases[] = {
    {&kCases[0], 2.5}, {&kCases[1], 2.5}, {&kCases[2], 2.5}, {&kCases[4], 2.5}, {&kCases[6], 2.5},
    // APE: with its first frame (1.67 s) to come after a flush that wrote
    // the sound so far as a short frame; just after its first and second
    // frame, when the next flush goes past them; in the middle of a frame.
    {&kCases[5], 1.6}, {&kCases[5], 1.7}, {&kCases[5], 2.5}, {&kCases[5], 3.4},
};

class FullDisk : public ::testing::TestWithParam<FullCase> {};

// The file a failed write ends keeps at least what a kill at the moment
// the disk filled would have left (a copy of the file then), and the
// encoder tells how much it keeps.
TEST_P(FullDisk, KeepsWhatAKillWouldHaveKept) {
    const FormatCase& c = *GetParam().format;
    std::unique_ptr<IAudioEncoder> enc = FindCodec(c.nFormat)->createEncoder();
    const std::string path = Scratch(std::string("filled.") + c.ext);
    ASSERT_TRUE(enc->Open(Wide(path), SettingsOf(c), TagRecord{}));
    const std::vector<uint8_t> input = Signal(static_cast<size_t>(kRate) * 10);
    const size_t chunkBytes = static_cast<size_t>(kChunkFrames) * kFrameBytes;
    const size_t flushEvery = 15;  // chunks: 1.5 s
    const size_t fillAt = static_cast<size_t>(GetParam().seconds * 10 + 0.5);

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const std::string killed = Scratch(std::string("killed.") + c.ext);
    bool failed = false;
    for (size_t chunk = 0; (chunk + 1) * chunkBytes <= input.size() && !failed; ++chunk) {
        if (chunk == fillAt) {
            // The disk is full from here on: what a kill now leaves is
            // what the failure must keep at least.
            fs::copy_file(path, killed, fs::copy_options::overwrite_existing);
            rlimit small = old;
            small.rlim_cur = fs::file_size(path);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        failed = !enc->Write(&input[chunk * chunkBytes], static_cast<UINT>(chunkBytes));
        if (!failed && (chunk + 1) % flushEvery == 0) failed = !enc->Flush();
    }
    EXPECT_FALSE(enc->Close());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failed) << "nothing failed on a full disk";

    const peerread::PeerReading kill = peerread::ReadWithPeers(killed, c.bFlacTest);
    const peerread::PeerReading kept = peerread::ReadWithPeers(path, c.bFlacTest);
    EXPECT_EQ(kept.complaints, "");
    const size_t killFrames = kill.pcm.size() / kFrameBytes, keptFrames = kept.pcm.size() / kFrameBytes;
    // A lossy file killed decodes a little more than its whole frames: a
    // header frame not yet written (as silence), a frame in part, no
    // encoder delay taken off.
    const double slack = c.bLossless ? 0 : c.lagSeconds * kRate;
    EXPECT_GE(static_cast<double>(keptFrames), static_cast<double>(killFrames) - slack)
        << "a kill would have kept " << static_cast<double>(killFrames) / kRate << " s, the full disk keeps "
        << static_cast<double>(keptFrames) / kRate << " s";
    EXPECT_NEAR(static_cast<double>(enc->FramesInFile()), static_cast<double>(keptFrames),
                c.bLossless ? 0 : kRate / 10.0);
}

INSTANTIATE_TEST_SUITE_P(Fills, FullDisk, ::testing::ValuesIn(kFullCases),
                         [](const ::testing::TestParamInfo<FullCase>& info) {
                             return std::string(info.param.format->name) + "_" +
                                    std::to_string(static_cast<int>(info.param.seconds * 10)) + "ds";
                         });

INSTANTIATE_TEST_SUITE_P(Formats, EncoderFlush, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
