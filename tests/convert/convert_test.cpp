// The conversion worker against peers: every pair of formats the codec
// table can read and write, the output-format rules, exact byte counts,
// tags read back by mutagen, stop, failures, and a target naming the
// source.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "convert_util.h"
#include "codecs/wma/WMCodec.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "engine/MediaConvert.h"

using namespace convtest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_wmaLibrary = ::testing::AddGlobalTestEnvironment(new WmaLibrary);

// The extension of each format and how a peer makes a file of it from a
// WAV file (empty: the table's own encoder makes it).
struct FormatInfo {
    int nFormat;
    const char* ext;
    std::vector<std::string> ffmpegCodec;
    bool bLossless;
};

const std::vector<FormatInfo>& Formats() {
    static const std::vector<FormatInfo> f = {
        {FMT_WAV, "wav", {"-c:a", "pcm_s16le"}, true},
        {FMT_MP3, "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
        {FMT_OGG, "ogg", {"-c:a", "libvorbis", "-q:a", "6"}, false},
        {FMT_FLAC, "flac", {"-c:a", "flac"}, true},
        {FMT_WMA, "wma", {"-c:a", "wmav2", "-b:a", "160k"}, false},
        {FMT_APE, "ape", {}, true},
    };
    return f;
}

const FormatInfo& Info(int nFormat) {
    for (const FormatInfo& f : Formats())
        if (f.nFormat == nFormat) return f;
    return Formats().front();
}

bool CanRead(const CodecEntry& row) { return row.createDecoder != nullptr; }
bool CanWrite(const CodecEntry& row) { return row.createEncoder != nullptr; }

// The shift (in frames, -1..1) at which a equals b sample for sample
// where they overlap; 99 when there is none.
long ShiftInFrames(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels) {
    if (a.size() != b.size() || a.empty()) return 99;
    for (long shift : {0L, -1L, 1L}) {
        const long d = shift * channels;
        bool equal = true;
        for (long i = std::max(0L, -d); i < static_cast<long>(a.size()) && i + d < static_cast<long>(b.size()); ++i)
            if (a[static_cast<size_t>(i)] != b[static_cast<size_t>(i + d)]) {
                equal = false;
                break;
            }
        if (equal) return shift;
    }
    return 99;
}

// Runs one job to its end; the result.
ConvertResult Convert(CMediaConvert& job, const std::string& src, const std::string& dst, INT64 start, INT64 end) {
    job.SetFiles(Wide(src).c_str(), Wide(dst).c_str());
    job.SetRange(start, end, end - start);
    job.SetCopyTags(TRUE);
    if (!job.Start()) return job.GetResult();
    job.Wait();
    return job.GetResult();
}

// A 44.1 kHz stereo tone: 440 Hz left, 1000 Hz right.
const std::string& ToneWav() {
    static const std::string path = [] {
        const std::string p = Scratch("tone.wav");
        convtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", p, "synth", "6", "sine", "440", "sine", "1000", "gain",
             "-6"});
        return p;
    }();
    return path;
}

// The tone in a format: made by its peer, else by the table's encoder.
std::string ToneIn(int nFormat) {
    const FormatInfo& f = Info(nFormat);
    const std::string path = Scratch(std::string("tone_src.") + f.ext);
    if (std::filesystem::exists(path)) return path;
    if (!f.ffmpegCodec.empty()) {
        std::vector<std::string> args{"-i", ToneWav()};
        args.insert(args.end(), f.ffmpegCodec.begin(), f.ffmpegCodec.end());
        args.push_back(path);
        EXPECT_TRUE(Ffmpeg(args)) << "ffmpeg could not make " << path;
    } else {
        CMediaConvert job;
        EXPECT_EQ(Convert(job, ToneWav(), path, 0, 6000), ConvertResult::Finished);
    }
    return path;
}

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { RequirePeers(); }
};

// ---------------------------------------------------------------------------
// The rules on their own.

TEST(ConvertRules, OutputRateBlockSizeAndApeLevel) {
    const std::pair<int, int> rates[] = {{96000, 48000}, {48000, 48000}, {44100, 44100}, {37800, 44100},
                                         {32000, 32000}, {22050, 22050}, {16000, 16000}, {11025, 11025},
                                         {12000, 12000}, {7000, 8000},   {8000, 8000},   {192000, 48000}};
    for (auto [in, out] : rates) {
        SCOPED_TRACE(in);
        EXPECT_EQ(CMediaConvert::OutputRate(in), out);
    }
    EXPECT_EQ(CMediaConvert::BlockSize(176400), 352800);  // 44.1 kHz 16-bit stereo: two seconds
    EXPECT_EQ(CMediaConvert::BlockSize(576000), 576000);  // 96 kHz 24-bit stereo: one second
    EXPECT_EQ(CMediaConvert::BlockSize(8000), 384000);
    EXPECT_EQ(CMediaConvert::BlockSize(0), 0);
    const std::pair<int, int> levels[] = {{0, 1000}, {1, 2000}, {2, 3000}, {3, 4000}, {4, 2000}, {-1, 2000}};
    for (auto [index, level] : levels) EXPECT_EQ(CMediaConvert::ApeLevelFromIndex(index), level);
}

TEST(ConvertRules, EveryTargetDerivesItsOutputFromTheSource) {
    CMediaConvert job;
    for (int f = FMT_WMA; f <= FMT_FLAC; ++f) {
        const auto& o = job.GetOutputPcm(f);
        EXPECT_EQ(o.nSampleRate, 0);
        EXPECT_EQ(o.nBits, 0);
        EXPECT_EQ(o.nChannels, 0);
    }
    const EncoderSettings& e = job.GetEncoderSettings();
    EXPECT_EQ(e.nApeLevelIndex, 1);
    EXPECT_EQ(e.nFlacLevel, 6);
    EXPECT_FALSE(e.bMp3Vbr);
    EXPECT_EQ(e.nMp3MinKbps, 0);
    EXPECT_TRUE(e.bMp3Copyright);
    EXPECT_EQ(e.nOggMethod, 1);
    EXPECT_EQ(e.nOggQuality, 4);
    EXPECT_FALSE(e.bWmaVbr);
    EXPECT_EQ(e.nWmaKbps, 0);
}

// ---------------------------------------------------------------------------
// Every pair of formats in the table.

TEST_F(ConvertTest, EveryPairConvertsTheRangeWithTheToneKept) {
    const std::set<int> lossless = [] {
        std::set<int> s;
        for (const FormatInfo& f : Formats())
            if (f.bLossless) s.insert(f.nFormat);
        return s;
    }();
    const std::vector<int16_t> wavRange = [] {
        const std::vector<int16_t> all = Decode(ToneWav(), 2);
        return std::vector<int16_t>(all.begin() + 44100 * 2, all.begin() + 44100 * 2 * 3);
    }();
    int pairs = 0;
    for (const CodecEntry& src : CodecTable()) {
        if (!CanRead(src)) continue;
        for (const CodecEntry& dst : CodecTable()) {
            if (!CanWrite(dst)) continue;
            SCOPED_TRACE(std::string("from ") + Info(src.nFormat).ext + " to " + Info(dst.nFormat).ext);
            const std::string in = ToneIn(src.nFormat);
            const std::string out = Scratch(std::string("pair_") + Info(src.nFormat).ext + "." + Info(dst.nFormat).ext);
            CMediaConvert job;
            ASSERT_EQ(Convert(job, in, out, 1000, 3000), ConvertResult::Finished);
            // A compressed source may end its range a frame short.
            EXPECT_GE(job.GetProgress(), lossless.count(src.nFormat) ? 100 : 95);
            EXPECT_EQ(job.IsRunning(), FALSE);
            auto probe = Probe(out);
            EXPECT_EQ(probe["sample_rate"], "44100");
            EXPECT_EQ(probe["channels"], "2");
            EXPECT_NEAR(ProbeSeconds(out), 2.0, 0.1);
            const std::vector<int16_t> pcm = Decode(out, 2);
            // The tone away from the cut's edges, where lossy codecs ring.
            const size_t edge = 44100 / 4 * 2;
            ASSERT_GT(pcm.size(), 4 * edge);
            const std::vector<int16_t> middle(pcm.begin() + static_cast<long>(edge), pcm.end() - static_cast<long>(edge));
            EXPECT_NEAR(Frequency(middle, 2, 0, 44100), 440.0, 2.0);
            EXPECT_NEAR(Frequency(middle, 2, 1, 44100), 1000.0, 4.0);
            // Lossless to lossless: the same samples.  A WAV source is cut
            // to the sample; other decoders place a range start by their
            // own rule (FLAC's lands up to one frame early), so the samples
            // may be shifted by that frame.
            if (lossless.count(src.nFormat) && lossless.count(dst.nFormat)) {
                if (src.nFormat == FMT_WAV)
                    EXPECT_TRUE(pcm == wavRange);
                else
                    EXPECT_LE(std::abs(ShiftInFrames(pcm, wavRange, 2)), 1);
            }
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 36);  // six formats, each way
}

// A format whose codec library is not loaded fails cleanly both ways.
TEST_F(ConvertTest, AFormatWithoutItsLibraryFailsCleanly) {
    const std::string wma = ToneIn(FMT_WMA);
    g_WMCodec.Unload();
    CMediaConvert job;
    EXPECT_EQ(Convert(job, ToneWav(), Scratch("unloaded.wma"), 0, 1000), ConvertResult::TargetNotOpened);
    EXPECT_FALSE(std::filesystem::exists(Scratch("unloaded.wma")));
    EXPECT_EQ(Convert(job, wma, Scratch("from_unloaded.wav"), 0, 1000), ConvertResult::SourceNotOpened);
    EXPECT_FALSE(std::filesystem::exists(Scratch("from_unloaded.wav")));
    ASSERT_EQ(g_WMCodec.Load(), TRUE);
}

// ---------------------------------------------------------------------------
// The output format of a source, WAV to WAV (and MP3 for its width).

TEST_F(ConvertTest, OutputFormatFollowsTheRules) {
    struct Case {
        int rate, bits, channels;
        int target;
        int outRate, outBits, outChannels;
        int block;
        bool resampled;
    };
    const Case cases[] = {
        {44100, 16, 2, FMT_WAV, 44100, 16, 2, 352800, false},
        {96000, 24, 2, FMT_WAV, 48000, 16, 2, 576000, true},
        {22050, 16, 1, FMT_WAV, 22050, 16, 1, 352800, false},
        {37800, 16, 2, FMT_WAV, 44100, 16, 2, 302400, true},
        {7000, 16, 1, FMT_WAV, 8000, 16, 1, 378000, true},
        {8000, 8, 1, FMT_WAV, 8000, 8, 1, 384000, false},
        {44100, 24, 2, FMT_WAV, 44100, 16, 2, 264600, true},
        {48000, 32, 4, FMT_WAV, 48000, 16, 2, 768000, true},
        {8000, 8, 1, FMT_MP3, 8000, 16, 1, 384000, true},
        {16000, 16, 2, FMT_MP3, 16000, 16, 2, 384000, false},
        // WMA: the format index is found for the 16 bits the encoder takes.
        {44100, 8, 2, FMT_WMA, 44100, 16, 2, 352800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.bits) + "/" + std::to_string(c.channels) +
                     " to " + Info(c.target).ext);
        const std::string in = Scratch("fmt_in.wav");
        const int frameBytes = c.bits / 8 * c.channels;
        WriteWav(in, c.rate, c.bits, c.channels, Noise(static_cast<size_t>(c.rate) * 2 * frameBytes));
        const std::string out = Scratch(std::string("fmt_out.") + Info(c.target).ext);
        CMediaConvert job;
        ASSERT_EQ(Convert(job, in, out, 500, 1500), ConvertResult::Finished);
        EXPECT_EQ(job.GetBlockBytes(), c.block);
        EXPECT_EQ(job.UsedResampler(), c.resampled);
        EXPECT_EQ(job.GetOutputFormat(), (PcmFormat{c.outRate, c.outBits, c.outChannels}));
        EXPECT_EQ(job.GetBytesDone(), static_cast<UINT64>(c.rate) * frameBytes);  // one second read
        auto probe = Probe(out);
        EXPECT_EQ(probe["sample_rate"], std::to_string(c.outRate));
        EXPECT_EQ(probe["channels"], std::to_string(c.outChannels));
        if (c.target == FMT_WAV) {
            const WavData w = ReadWav44(out);
            EXPECT_EQ(w.bits, c.outBits);
            // One second of output, give or take the resampler's edges.
            const double frames = static_cast<double>(w.data.size()) / (c.outBits / 8 * c.outChannels);
            EXPECT_NEAR(frames, c.outRate, c.resampled ? c.outRate * 0.01 : 0);
        }
    }
}

// A 10 s range of a 44.1 kHz 16-bit stereo WAV is exactly 1 764 000 bytes,
// copied sample for sample, though the file holds more after it.
TEST_F(ConvertTest, TenSecondsOfWavAreExactlyTheSourceBytes) {
    const std::string in = Scratch("exact.wav");
    const std::vector<uint8_t> pcm = Noise(176400 * 13);
    WriteWav(in, 44100, 16, 2, pcm);
    const std::string out = Scratch("exact_out.wav");
    CMediaConvert job;
    ASSERT_EQ(Convert(job, in, out, 1000, 11000), ConvertResult::Finished);
    const WavData w = ReadWav44(out);
    EXPECT_EQ(w.data.size(), 1764000u);
    EXPECT_EQ(w.fileSize, 1764044u);
    EXPECT_TRUE(std::equal(w.data.begin(), w.data.end(), pcm.begin() + 176400));
    EXPECT_EQ(job.GetTotalBytes(), 1764000u);
    EXPECT_EQ(job.GetProgress(), 100);
    EXPECT_FALSE(job.UsedResampler());
}

// ---------------------------------------------------------------------------
// Tags.

TEST_F(ConvertTest, WavInfoTextsBecomeTheMp3Tag) {
    struct Case {
        bool bitexact;  // ffmpeg then writes no ISFT
        std::string encodedBy;
    };
    for (const Case& c : {Case{true, "Veltrisco Soft"}, Case{false, ""}}) {
        SCOPED_TRACE(c.bitexact ? "without ISFT" : "with ISFT");
        const std::string in = Scratch("info.wav");
        std::vector<std::string> args{"-i", ToneWav(), "-c:a", "pcm_s16le", "-metadata", "title=Bell Title",
                                      "-metadata", "artist=Some Artist", "-metadata", "date=2021",
                                      "-metadata", "comment=A comment", "-metadata", "copyright=CC-BY"};
        if (c.bitexact) args.insert(args.end(), {"-fflags", "+bitexact"});
        args.push_back(in);
        ASSERT_TRUE(Ffmpeg(args));
        const std::string out = Scratch("info.mp3");
        CMediaConvert job;
        ASSERT_EQ(Convert(job, in, out, 0, 1000), ConvertResult::Finished);
        auto tags = ReadTags(out);
        EXPECT_EQ(tags["TIT2"], "Bell Title");
        EXPECT_EQ(tags["TPE1"], "Some Artist");
        EXPECT_EQ(tags["COMM"], "A comment");
        EXPECT_EQ(tags["TCOP"], "CC-BY");
        EXPECT_TRUE(tags["TDRC"] == "2021" || tags["TYER"] == "2021");
        if (!c.encodedBy.empty())
            EXPECT_EQ(tags["TENC"], c.encodedBy);
        else
            EXPECT_EQ(tags["TENC"].rfind("Lavf", 0), 0u) << tags["TENC"];  // the source's ISFT
        EXPECT_EQ(tags.count("TALB"), 0u);
    }
}

TEST_F(ConvertTest, Mp3TagCarriesOverWithoutAnEncodedByDefault) {
    const std::string in = Scratch("tagged.mp3");
    ASSERT_TRUE(Ffmpeg({"-i", ToneWav(), "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3", "-metadata",
                        "title=Mp3 Title", "-metadata", "artist=Mp3 Artist", "-metadata", "album=Mp3 Album",
                        "-fflags", "+bitexact", in}));
    for (const char* ext : {"mp3", "wav"}) {
        SCOPED_TRACE(ext);
        const std::string out = Scratch(std::string("tagged_out.") + ext);
        CMediaConvert job;
        ASSERT_EQ(Convert(job, in, out, 500, 2500), ConvertResult::Finished);
        EXPECT_EQ(job.GetSourceTag().strTitle, L"Mp3 Title");
        EXPECT_EQ(job.GetSourceTag().strEncodedBy, L"");
        auto tags = ReadTags(out);
        if (std::string(ext) == "mp3") {
            EXPECT_EQ(tags["TIT2"], "Mp3 Title");
            EXPECT_EQ(tags["TPE1"], "Mp3 Artist");
            EXPECT_EQ(tags["TALB"], "Mp3 Album");
            EXPECT_EQ(tags.count("TENC"), 0u);
        } else {
            EXPECT_TRUE(tags.empty());  // WAV files get no tag
        }
    }
}

// Formats whose decoder reads the tag with the file give an empty Encoded
// By the converter's own text: an MP3 without one becomes such a file, and
// that file becomes an MP3 again.
TEST_F(ConvertTest, DecoderTagsWithoutEncodedByGetTheConverterText) {
    const std::string mp3 = Scratch("plain.mp3");
    ASSERT_TRUE(Ffmpeg({"-i", ToneWav(), "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3", "-metadata",
                        "title=Plain", "-fflags", "+bitexact", mp3}));
    for (int nFormat : {FMT_OGG, FMT_FLAC, FMT_APE}) {
        const CodecEntry* row = FindCodec(nFormat);
        if (!row || !CanRead(*row) || !row->createEncoder) continue;
        SCOPED_TRACE(Info(nFormat).ext);
        const std::string mid = Scratch(std::string("plain.") + Info(nFormat).ext);
        const std::string out = Scratch(std::string("plain_") + Info(nFormat).ext + ".mp3");
        CMediaConvert first, second;
        ASSERT_EQ(Convert(first, mp3, mid, 0, 1000), ConvertResult::Finished);
        ASSERT_EQ(Convert(second, mid, out, 0, 1000), ConvertResult::Finished);
        EXPECT_EQ(second.GetSourceTag().strTitle, L"Plain");
        auto tags = ReadTags(out);
        EXPECT_EQ(tags["TIT2"], "Plain");
        EXPECT_EQ(tags["TENC"], "Veltrisco Audio Converter");
    }
}

// ---------------------------------------------------------------------------
// Stop.

TEST_F(ConvertTest, StopEndsAfterTheBlockAndLeavesAClosedFile) {
    const std::string in = Scratch("long.wav");
    convtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", in, "synth", "240", "sine", "440", "gain", "-6"});
    for (const char* ext : {"mp3", "wav"}) {
        SCOPED_TRACE(ext);
        const std::string out = Scratch(std::string("stopped.") + ext);
        CMediaConvert job;
        job.SetFiles(Wide(in).c_str(), Wide(out).c_str());
        job.SetRange(0, 240000, 240000);
        ASSERT_TRUE(job.Start());
        EXPECT_TRUE(job.IsRunning());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (job.GetProgress() < 2 && job.IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        job.Stop();
        EXPECT_FALSE(job.IsRunning());
        ASSERT_EQ(job.GetResult(), ConvertResult::Canceled);
        EXPECT_LT(job.GetProgress(), 100);
        // Closed and complete up to where it stopped: the header matches
        // what the file holds, and a peer reads all of it.
        const double seconds = ProbeSeconds(out);
        EXPECT_GT(seconds, 1.0);
        EXPECT_LT(seconds, 239.0);
        const double done = static_cast<double>(job.GetBytesDone()) / 176400.0;
        EXPECT_NEAR(seconds, done, 0.1);
        if (std::string(ext) == "wav") {
            const WavData w = ReadWav44(out);
            EXPECT_EQ(w.data.size() + 44, w.fileSize);
            EXPECT_EQ(w.data.size(), job.GetBytesDone());
        }
    }
}

// ---------------------------------------------------------------------------
// Failures.

TEST_F(ConvertTest, FailedRunsAreReportedAndLeaveNoOutput) {
    const std::string good = ToneWav();
    const std::string zeroRate = Scratch("zero_rate.wav");
    WriteWav(zeroRate, 0, 16, 2, Noise(4000));
    const std::string garbage = Scratch("garbage.wav");
    std::ofstream(garbage) << "not a wave file at all, just text";
    struct Case {
        const char* name;
        std::string src, dst;
        ConvertResult result;
    };
    const Case cases[] = {
        {"missing source", Scratch("nothing_here.wav"), Scratch("f1.wav"), ConvertResult::SourceNotOpened},
        {"not a sound file", garbage, Scratch("f2.mp3"), ConvertResult::SourceNotOpened},
        {"rate 0", zeroRate, Scratch("f3.wav"), ConvertResult::BadSourceFormat},
        {"folder missing", good, Scratch("no_such_folder/f4.wav"), ConvertResult::TargetNotOpened},
        {"folder missing (mp3)", good, Scratch("no_such_folder/f5.mp3"), ConvertResult::TargetNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaConvert job;
        EXPECT_EQ(Convert(job, c.src, c.dst, 0, 2000), c.result);
        EXPECT_TRUE(CMediaConvert::IsFailure(job.GetResult()));
        EXPECT_FALSE(job.IsRunning());
        EXPECT_FALSE(std::filesystem::exists(c.dst));
    }
    // A file already at the target is left alone when the run fails before
    // the encoder opened it.
    const std::string existing = Scratch("existing.wav");
    std::ofstream(existing) << "keep me";
    CMediaConvert job;
    EXPECT_EQ(Convert(job, Scratch("nothing_here.wav"), existing, 0, 1000), ConvertResult::SourceNotOpened);
    EXPECT_EQ(ReadBytes(existing).size(), 7u);
    // A range that ends before it starts is refused without a run.
    EXPECT_EQ(Convert(job, good, Scratch("neg.wav"), 3000, 1000), ConvertResult::BadJob);
    EXPECT_FALSE(std::filesystem::exists(Scratch("neg.wav")));
}

// A write that fails (here: past the process's file-size limit) fails the
// run, and the broken file is removed.
TEST_F(ConvertTest, AFailedWriteFailsTheRun) {
    const std::string in = Scratch("limit_src.wav");
    convtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", in, "synth", "20", "sine", "440"});
    for (const char* ext : {"wav", "mp3"}) {
        SCOPED_TRACE(ext);
        const std::string out = Scratch(std::string("limit_out.") + ext);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        CMediaConvert job;
        const ConvertResult r = Convert(job, in, out, 0, 20000);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(r == ConvertResult::WriteFailed || r == ConvertResult::TargetNotFinished) << static_cast<int>(r);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The target names the source: refused before anything is opened, under
// every spelling.
TEST_F(ConvertTest, ATargetNamingTheSourceIsRefused) {
    const std::string dir = Scratch("same");
    std::filesystem::create_directories(dir + "/sub");
    const std::string src = dir + "/song.wav";
    std::filesystem::copy_file(ToneWav(), src, std::filesystem::copy_options::overwrite_existing);
    const std::vector<uint8_t> before = ReadBytes(src);
    std::filesystem::create_symlink(src, dir + "/link.wav");
    std::filesystem::create_hard_link(src, dir + "/hard.wav");
    std::filesystem::create_directory_symlink(dir, dir + "/dirlink");
    const std::string spellings[] = {src,
                                     dir + "/sub/../song.wav",
                                     dir + "//./song.wav",
                                     dir + "/link.wav",
                                     dir + "/hard.wav",
                                     dir + "/dirlink/song.wav"};
    for (const std::string& target : spellings) {
        SCOPED_TRACE(target);
        CMediaConvert job;
        job.SetFiles(Wide(src).c_str(), Wide(target).c_str());
        job.SetRange(0, 1000, 1000);
        EXPECT_FALSE(job.Start());
        EXPECT_EQ(job.GetResult(), ConvertResult::SameFile);
        EXPECT_FALSE(job.IsRunning());
        EXPECT_TRUE(ReadBytes(src) == before);
    }
    // Not the same: a sibling, and a name that does not exist yet.
    EXPECT_FALSE(CMediaConvert::IsSameFile(Wide(src), Wide(dir + "/song2.wav")));
    EXPECT_FALSE(CMediaConvert::IsSameFile(Wide(src), Wide(dir + "/sub/song.wav")));
    EXPECT_TRUE(CMediaConvert::IsSameFile(Wide(dir + "/new.wav"), Wide(dir + "/sub/../new.wav")));
}

// The destructor of a running job waits for its worker.
TEST_F(ConvertTest, DestroyingARunningJobJoinsTheWorker) {
    const std::string in = Scratch("long2.wav");
    convtest::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", in, "synth", "60", "sine", "440"});
    const std::string out = Scratch("destroyed.mp3");
    {
        CMediaConvert job;
        job.SetFiles(Wide(in).c_str(), Wide(out).c_str());
        job.SetRange(0, 60000, 60000);
        ASSERT_TRUE(job.Start());
        EXPECT_FALSE(job.Start());  // one run at a time
    }
    EXPECT_GT(ProbeSeconds(out), 0.0);
}

}  // namespace
