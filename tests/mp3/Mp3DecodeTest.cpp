// CMp3Decode against ffmpeg's decoder on files made by ffmpeg's libmp3lame
// encoder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "codecs/mp3/Mp3Adapter.h"
#include "codecs/mp3/Mp3Decode.h"
#include "tests/mp3/Mp3TestUtil.h"

using namespace mp3test;

namespace {

// 4 s whose frequency steps up every second: left 400, 800, 1200, 1600 Hz;
// right 300, 600, 900, 1200 Hz.
const char* kSteps =
    "-f lavfi -i \"aevalsrc=exprs='0.5*sin(2*PI*t*400*(1+floor(t)))|0.4*sin(2*PI*t*300*(1+floor(t)))':s=44100:d=4\"";

// The same with its first second silent: a VBR encode's first frames then
// all have the lowest bit rate.
const char* kQuietSteps =
    "-f lavfi -i \"aevalsrc=exprs='if(lt(t,1),0,0.5*sin(2*PI*t*400*(1+floor(t))))|"
    "if(lt(t,1),0,0.4*sin(2*PI*t*300*(1+floor(t))))':s=44100:d=4\"";

struct Fixture {
    const char* name;
    const char* maker;  // "ffmpeg": args after the input; "lame": args of lame on kSteps as a WAV
    const char* args;
    int rate, channels;
    int kbps;  // 0: VBR
    bool quiet = false;  // kQuietSteps in place of kSteps
};

const Fixture kFixtures[] = {
    {"cbr_noxing", "ffmpeg", "-c:a libmp3lame -b:a 128k -write_xing 0", 44100, 2, 128},
    {"cbr_info", "ffmpeg", "-c:a libmp3lame -b:a 128k", 44100, 2, 128},
    {"vbr", "ffmpeg", "-c:a libmp3lame -q:a 4", 44100, 2, 0},
    {"abr", "ffmpeg", "-c:a libmp3lame -abr 1 -b:a 96k", 44100, 2, 0},
    {"mono", "ffmpeg", "-ac 1 -c:a libmp3lame -b:a 64k", 44100, 1, 64},
    {"rate22k", "ffmpeg", "-ar 22050 -c:a libmp3lame -b:a 64k", 22050, 2, 64},
    {"plain", "ffmpeg", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0", 44100, 2, 128},
    {"id3v1", "ffmpeg", "-c:a libmp3lame -b:a 128k -write_id3v1 1 -metadata title=Steps", 44100, 2, 128},
    {"plain_id3v1", "ffmpeg", "-c:a libmp3lame -b:a 128k -write_xing 0 -write_id3v1 1 -metadata title=Steps",
     44100, 2, 128},
    {"lame_cbr", "lame", "-b 128", 44100, 2, 128},
    {"lame_vbr", "lame", "-V 4", 44100, 2, 0},
    {"lame_abr", "lame", "--abr 96", 32000, 2, 0},  // lame picks 32 kHz for it
    {"lame_mono", "lame", "-m m -b 64", 44100, 1, 64},
    {"lame_22k", "lame", "--resample 22.05 -b 64", 22050, 2, 64},
    {"lame_tags", "lame", "-b 128 --add-id3v2 --tt Steps --ta Tone", 44100, 2, 128},
    // VBR without a header frame (as older encoders wrote it).
    {"lame_vbr_noxing", "lame", "-V 2 -t", 44100, 2, 0, true},
};

class Mp3Decode : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Tool("ffmpeg").empty() || Tool("lame").empty()) return;
        const std::string wav = Scratch("dec_steps.wav"), quiet = Scratch("dec_quiet_steps.wav");
        Ffmpeg(kSteps, "", wav);
        Ffmpeg(kQuietSteps, "", quiet);
        for (const Fixture& f : kFixtures) {
            if (std::string(f.maker) == "lame") Lame(f.args, f.quiet ? quiet : wav, Path(f.name));
            else Ffmpeg(f.quiet ? kQuietSteps : kSteps, f.args, Path(f.name));
        }
    }
    static std::string Path(const std::string& name) { return Scratch("dec_" + name + ".mp3"); }
};

// What the VBR header ("Xing" or "Info") and its encoder extension say:
// the audio frames, and the encoder's delay and padding in samples.
struct HeaderFacts {
    bool found = false;
    bool extension = false;  // the encoder's extension with delay and padding
    long frames = -1;
    long bytes = -1;
    int delay = 0, padding = 0;

    // Samples delivered at the start that a decode leaves out: the encoder
    // delay and the decoder's own 529.
    long Lead() const { return extension ? delay + 529 : 0; }
    // The samples a decode delivers: the frames less the lead and the
    // padding (the decoder's delay makes up 529 of it).
    long Samples(int spf) const {
        const long all = frames * spf;
        return (extension ? std::min(all, all + 529 - padding) : all) - Lead();
    }
};

HeaderFacts ReadHeaderFacts(const std::string& file) {
    HeaderFacts h;
    std::vector<uint8_t> b = ReadBytes(file);
    size_t start = 0;
    if (b.size() > 10 && std::memcmp(b.data(), "ID3", 3) == 0)
        start = 10 + (size_t(b[6]) << 21 | size_t(b[7]) << 14 | size_t(b[8]) << 7 | b[9]);
    for (size_t i = start; i + 160 < b.size() && i < start + 64; ++i) {
        if (std::memcmp(&b[i], "Xing", 4) != 0 && std::memcmp(&b[i], "Info", 4) != 0) continue;
        const uint32_t flags = b[i + 4] << 24 | b[i + 5] << 16 | b[i + 6] << 8 | b[i + 7];
        size_t at = i + 8;
        if (flags & 1) h.frames = long(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        if (flags & 2) h.bytes = long(b[at + 4]) << 24 | b[at + 5] << 16 | b[at + 6] << 8 | b[at + 7];
        at += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        h.found = true;
        if (b[at] == 'L') {  // "LAME..." or "Lavc..."
            h.extension = true;
            h.delay = b[at + 21] << 4 | b[at + 22] >> 4;
            h.padding = (b[at + 22] & 15) << 8 | b[at + 23];
        }
        break;
    }
    return h;
}

// Everything the decoder gives, read in pieces of an odd size.
std::vector<int16_t> DecodeAll(CMp3Decode& dec, UINT piece = 4099) {
    std::vector<int16_t> out;
    std::vector<BYTE> buf(piece);
    for (;;) {
        UINT n = dec.ReadPcm(buf.data(), piece);
        EXPECT_EQ(n % (2 * dec.GetChannels()), 0u);
        if (n == 0) break;
        size_t at = out.size();
        out.resize(at + n / 2);
        std::memcpy(&out[at], buf.data(), n);
    }
    return out;
}

// Where, after the start of x, the left frequency first reaches freq
// (checked in 20 ms windows); -1 when it never does.
long FirstWindowAt(const std::vector<int16_t>& pcm, int channels, int rate, double freq) {
    const size_t window = static_cast<size_t>(rate / 50);
    for (size_t at = 0; at + window <= pcm.size() / channels; at += window / 4) {
        double f = Frequency(Channel(pcm, channels, 0, at, at + window), rate);
        if (std::fabs(f - freq) < freq * 0.03) return static_cast<long>(at);
    }
    return -1;
}

int OpenFiles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Up to n sample frames from where the decoder stands.
std::vector<int16_t> ReadFrames(CMp3Decode& dec, size_t n) {
    std::vector<int16_t> out(n * dec.GetChannels());
    const UINT bytes = dec.ReadPcm(out.data(), static_cast<UINT>(out.size() * 2));
    out.resize(bytes / 2);
    return out;
}

// Makes the header frame ("Xing" or "Info") of file count frames, and
// bytes where that is not negative.
void PatchHeaderCounts(const std::string& file, uint32_t frames, long bytes = -1) {
    std::vector<uint8_t> b = ReadBytes(file);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    for (size_t i = 0; i + 16 < b.size(); ++i)
        if (std::memcmp(&b[i], "Xing", 4) == 0 || std::memcmp(&b[i], "Info", 4) == 0) {
            ASSERT_TRUE(b[i + 7] & 1);
            put(i + 8, frames);
            if (bytes >= 0) {
                ASSERT_TRUE(b[i + 7] & 2);
                put(i + 12, static_cast<uint32_t>(bytes));
            }
            WriteBytes(file, b);
            return;
        }
    FAIL() << "no header frame in " << file;
}

}  // namespace

// The same samples as ffmpeg's decoder, sample-aligned and as many: the
// encoder's delay and padding that the encoder's header gives are left
// out, with the decoder's 529-sample delay.  The length of a file with a
// VBR header is exact to the sample frame.
TEST_F(Mp3Decode, MatchesFfmpegOnLameFiles) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("lame");
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = Path(f.name);
        const HeaderFacts facts = ReadHeaderFacts(path);
        const int spf = f.rate < 32000 ? 576 : 1152;
        CMp3Decode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        EXPECT_TRUE(dec.IsOpen());
        EXPECT_EQ(dec.GetSampleRate(), f.rate);
        EXPECT_EQ(dec.GetChannels(), f.channels);
        EXPECT_EQ(dec.GetBitsPerSample(), 16);
        if (f.kbps) {
            EXPECT_EQ(dec.GetBitrate(true), f.kbps);
        } else if (facts.found) {
            EXPECT_NEAR(dec.GetBitrate(true), std::atoi(Probe(path)["format_bit_rate"].c_str()) / 1000.0, 8);
        } else {
            // Without a VBR header ffprobe's figure is an estimate; ours is
            // the average over the frames counted.
            EXPECT_NEAR(dec.GetBitrate(true), ReadBytes(path).size() * 8.0 / dec.GetDuration(false, false), 1);
        }
        EXPECT_EQ(dec.GetBitrate(false) / 1000, dec.GetBitrate(true));

        // The frames of the VBR header (ffprobe does not count a last frame
        // that holds padding only).
        const long frames = facts.found ? facts.frames : CountFrames(path);
        ASSERT_GT(frames, 0);
        EXPECT_NEAR(frames, CountFrames(path), 1);
        const long samples = facts.found ? facts.Samples(spf) : frames * spf;
        if (facts.found) {
            EXPECT_EQ(dec.GetDuration(false, false), static_cast<INT64>(samples) * 1000 / f.rate);
        } else {
            // From the size of the frames: 417 or 418 bytes each.
            EXPECT_NEAR(static_cast<double>(dec.GetDuration(false, false)), 1000.0 * frames * spf / f.rate, 3);
        }
        EXPECT_EQ(dec.GetDuration(true, false), 4);

        std::vector<int16_t> ours = DecodeAll(dec);
        EXPECT_EQ(dec.ReadPcm(std::vector<BYTE>(64).data(), 64), 0u);
        EXPECT_EQ(ours.size() / f.channels, static_cast<size_t>(samples));
        std::vector<int16_t> ref = FfmpegDecode(path, f.channels);
        ASSERT_FALSE(ref.empty());
        Alignment a = Align(ref, ours, f.channels, 3000);
        EXPECT_EQ(a.lag, 0);
        EXPECT_EQ(ours.size(), ref.size());
        EXPECT_GE(a.compared, ref.size() / f.channels - 1);
        EXPECT_LT(a.rmsDiff, 4.0);
        EXPECT_LT(a.maxDiff, 64.0);
        // Position at the end: the time of everything delivered.
        EXPECT_EQ(dec.GetPosition(false, false), static_cast<INT64>(ours.size() / f.channels) * 1000 / f.rate);
        dec.Close();
        EXPECT_FALSE(dec.IsOpen());
    }
}

// A stereo stream whose last frames are single-channel stays stereo, the
// one channel on both sides.
TEST_F(Mp3Decode, MonoFramesInsideAStereoStream) {
    REQUIRE_TOOL("ffmpeg");
    const std::string st = Path("part_stereo"), mo = Path("part_mono"), joined = Path("stereo_then_mono");
    const std::string common = "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0";
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"aevalsrc=exprs='0.5*sin(2*PI*440*t)|0.5*sin(2*PI*880*t)':s=44100:d=2\"",
                       common, st));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"aevalsrc=exprs='0.5*sin(2*PI*660*t)':s=44100:d=1\"", common, mo));
    std::vector<uint8_t> bytes = ReadBytes(st), tail = ReadBytes(mo);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteBytes(joined, bytes);

    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(joined).c_str()));
    EXPECT_EQ(dec.GetChannels(), 2);
    std::vector<int16_t> pcm = DecodeAll(dec);
    const size_t frames = pcm.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 3.0 * 44100, 5 * 1152);  // two delays and paddings

    EXPECT_NEAR(Frequency(Channel(pcm, 2, 0, 22050, 66150), 44100), 440, 2);
    EXPECT_NEAR(Frequency(Channel(pcm, 2, 1, 22050, 66150), 44100), 880, 2);
    std::vector<double> l = Channel(pcm, 2, 0, frames - 30000, frames - 5000);
    std::vector<double> r = Channel(pcm, 2, 1, frames - 30000, frames - 5000);
    EXPECT_NEAR(Frequency(l, 44100), 660, 2);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_LE(std::fabs(l[i] - r[i]), 2.0) << i;  // dither only
    dec.Close();
}

// A range delivers its span only, to the sample; a seek lands on the
// sample of its target and is applied by the next read.
TEST_F(Mp3Decode, RangesAndSeeksLand) {
    REQUIRE_TOOL("ffmpeg");
    for (const char* name : {"cbr_noxing", "vbr", "lame_vbr_noxing"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        // The encoder and decoder delay, left in without the encoder's header.
        const double delay = ReadHeaderFacts(path).extension ? 0 : 1105 * 1000.0 / 44100;

        CMp3Decode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        const INT64 length = dec.GetDuration(false, false);

        // Range 2000..3000 ms: the 1200 Hz second only.
        dec.SetRange(2000, 3000);
        EXPECT_EQ(dec.GetDuration(false, true), 1000);
        EXPECT_EQ(dec.GetDuration(true, true), 1);
        std::vector<int16_t> pcm = DecodeAll(dec);
        EXPECT_EQ(pcm.size() / 2, 44100u);
        EXPECT_NEAR(Frequency(Channel(pcm, 2, 0, 2000, 30000), 44100), 1200, 12);
        EXPECT_EQ(dec.GetPosition(false, false), 3000);
        EXPECT_EQ(dec.GetPosition(false, true), 1000);
        EXPECT_EQ(dec.ReadPcm(std::vector<BYTE>(4096).data(), 4096), 0u);

        // Seek to 5/8 of a fresh open, about 2530 ms: the step to 1600 Hz
        // at 3000 ms comes a little less than 500 ms later.
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        dec.Seek(5, 8, false);
        EXPECT_EQ(dec.GetPosition(false, false), 0);  // not applied before the read
        BYTE first[4608];
        ASSERT_EQ(dec.ReadPcm(first, sizeof first), sizeof first);
        const INT64 target = 5 * length / 8;
        EXPECT_EQ(dec.GetPosition(false, false), (target * 44100 / 1000 + 1152) * 1000 / 44100);
        std::vector<int16_t> rest = DecodeAll(dec);
        rest.insert(rest.begin(), reinterpret_cast<int16_t*>(first), reinterpret_cast<int16_t*>(first + sizeof first));
        EXPECT_NEAR(Frequency(Channel(rest, 2, 0, 1000, 10000), 44100), 1200, 12);
        const long step = FirstWindowAt(rest, 2, 44100, 1600);
        ASSERT_GT(step, 0);
        // The step is found to 5 ms (a quarter of the 20 ms window).
        const double late = (3000 + delay - 1000.0 * step / 44100) - target;
        EXPECT_NEAR(late, 0, 6);

        // Targets out of bounds are ignored or clamped.
        dec.Seek(3, 2, false);
        dec.Seek(-1, 2, false);
        dec.Seek(1, 0, false);
        EXPECT_EQ(dec.SeekMs(length * 5), length);
        EXPECT_EQ(dec.ReadPcm(first, sizeof first), 0u);  // at the end
        dec.SeekToRangeStart();                             // no range: the start
        EXPECT_EQ(dec.ReadPcm(first, sizeof first), sizeof first);
        EXPECT_EQ(dec.GetPosition(false, false), 1152 * 1000 / 44100);
        dec.Close();
    }
}

// The length comes from the VBR header's frame count less the encoder's
// delay and padding, where the frames bear the count out.  A count of 0,
// or one the frames do not bear out (1000 for a file of 4 s), has the
// frames counted (the padding stays in, as ffmpeg leaves it), and the file
// plays and seeks by them.
TEST_F(Mp3Decode, LengthFromTheVbrHeader) {
    REQUIRE_TOOL("ffmpeg");
    const HeaderFacts facts = ReadHeaderFacts(Path("vbr"));
    ASSERT_TRUE(facts.extension);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(Path("vbr")).c_str()));
    EXPECT_EQ(dec.GetDuration(false, false), static_cast<INT64>(facts.Samples(1152)) * 1000 / 44100);
    const std::vector<int16_t> whole = DecodeAll(dec);

    const std::string path = Path("xing_count");
    for (uint32_t count : {0u, 1000u}) {
        SCOPED_TRACE(count);
        std::filesystem::copy_file(Path("vbr"), path, std::filesystem::copy_options::overwrite_existing);
        PatchHeaderCounts(path, count);
        CMp3Decode counted;
        ASSERT_TRUE(counted.Open(Wide(path).c_str()));
        const INT64 length = counted.GetDuration(false, false);
        EXPECT_GE(length, dec.GetDuration(false, false));
        EXPECT_LE(length, dec.GetDuration(false, false) + 27);
        EXPECT_EQ(counted.GetDuration(true, false), 4);
        std::vector<int16_t> pcm = DecodeAll(counted);
        EXPECT_EQ(static_cast<INT64>(pcm.size() / 2) * 1000 / 44100, length);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), pcm.begin()));
        EXPECT_EQ(counted.SeekMs(1000), length);
        EXPECT_EQ(DecodeAll(counted).size() / 2, pcm.size() / 2 - 44100);
        counted.Close();
    }
    dec.Close();
}

// A header frame whose counts are not the file's (half or twice its
// frames, with the bytes the file has, or with as many bytes as such a
// count would cover, as a cut or a join leaves it), in a CBR and a VBR
// file: the frames are counted and every one plays, ffmpeg's samples of
// the whole file and the padding (the header no longer tells where the
// sound ends).  Seeks through the whole file land on sound.
TEST_F(Mp3Decode, HeaderFrameCountsTheFileDoesNotBearOut) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("lame");
    for (const char* name : {"lame_cbr", "lame_vbr"}) {
        const std::string source = Path(name);
        const HeaderFacts facts = ReadHeaderFacts(source);
        ASSERT_TRUE(facts.extension);
        ASSERT_GT(facts.bytes, 0);
        EXPECT_NEAR(facts.frames, CountFrames(source), 1);
        CMp3Decode good;
        ASSERT_TRUE(good.Open(Wide(source).c_str()));
        const int kbps = good.GetBitrate(true);  // after the open: the average
        const std::vector<int16_t> whole = DecodeAll(good);
        const std::vector<int16_t> ref = FfmpegDecode(source, 2);
        ASSERT_EQ(ref.size(), whole.size());
        // Every frame: ffmpeg's samples of the whole file, and its padding.
        const size_t samples = ref.size() / 2 + static_cast<size_t>(facts.padding - 529);

        const struct {
            const char* what;
            long frames, bytes;  // -1: the bytes the header counts
        } damage[] = {
            {"half the frames", facts.frames / 2, -1},
            {"twice the frames", facts.frames * 2, -1},
            {"half the frames and bytes", facts.frames / 2, facts.bytes / 2},
            {"twice the frames and bytes", facts.frames * 2, facts.bytes * 2},
        };
        for (const auto& d : damage) {
            SCOPED_TRACE(std::string(name) + ", " + d.what);
            const std::string path = Path("miscounted");
            std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
            PatchHeaderCounts(path, static_cast<uint32_t>(d.frames), d.bytes);
            CMp3Decode dec;
            ASSERT_TRUE(dec.Open(Wide(path).c_str()));
            const INT64 length = dec.GetDuration(false, false);
            EXPECT_EQ(length, static_cast<INT64>(samples) * 1000 / 44100);
            EXPECT_NEAR(dec.GetBitrate(true), kbps, 1);
            const std::vector<int16_t> pcm = DecodeAll(dec);
            EXPECT_EQ(pcm.size() / 2, samples);
            EXPECT_LT(MaxDiffAt(pcm, ref, 0, 2), 64);  // as far as ffmpeg's go
            for (int quarter : {1, 2, 3}) {
                SCOPED_TRACE(quarter);
                dec.Seek(quarter, 4, false);
                const std::vector<int16_t> got = ReadFrames(dec, 1000);
                ASSERT_EQ(got.size(), 2000u);
                const long landed = static_cast<long>(quarter * length / 4 * 44100 / 1000);
                EXPECT_LE(MaxDiffAt(got, whole, landed, 2), 8);
                EXPECT_GT(Rms(Channel(got, 2, 0)), 1000);
            }
            dec.Close();
        }
        good.Close();
    }
}

// A VBR file without a header frame whose first frames all have one bit
// rate (a silent second): its frames are counted at open, so the length
// is theirs to the sample, and a seek to a fraction of it lands there, on
// ffmpeg's samples.
TEST_F(Mp3Decode, VbrWithoutHeaderFrameHasItsFramesCounted) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    const std::string path = Path("lame_vbr_noxing");
    ASSERT_FALSE(ReadHeaderFacts(path).found);
    // The fixture is what it should be: the first second's frames share
    // the lowest bit rate, later ones do not.
    std::string sizes;
    ASSERT_EQ(mp3test::Run(Quote(Tool("ffprobe")) + " -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " +
                      Quote(path),
                  &sizes),
              0);
    std::vector<long> packet;
    for (size_t at = 0; at < sizes.size();) {
        packet.push_back(std::atol(sizes.c_str() + at));
        at = sizes.find('\n', at);
        at = at == std::string::npos ? sizes.size() : at + 1;
    }
    ASSERT_GT(packet.size(), 100u);
    for (size_t i = 0; i < 32; ++i) ASSERT_LE(packet[i], 105) << i;  // 32 kbit/s
    EXPECT_GT(*std::max_element(packet.begin(), packet.end()), 300);

    const long samples = static_cast<long>(packet.size()) * 1152;
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    const INT64 length = dec.GetDuration(false, false);
    EXPECT_EQ(length, static_cast<INT64>(samples) * 1000 / 44100);
    EXPECT_EQ(dec.GetDuration(true, false), 4);
    const std::vector<int16_t> ref = FfmpegDecode(path, 2);
    ASSERT_EQ(ref.size(), static_cast<size_t>(samples) * 2);
    for (const auto& [num, den] : {std::pair{1, 3}, std::pair{5, 8}, std::pair{9, 10}}) {
        SCOPED_TRACE(num);
        dec.Seek(num, den, false);
        const std::vector<int16_t> got = DecodeAll(dec);
        const INT64 target = static_cast<INT64>(static_cast<double>(num) / den * static_cast<double>(length));
        const long landed = static_cast<long>(target * 44100 / 1000);
        EXPECT_EQ(got.size() / 2, static_cast<size_t>(samples - landed));
        EXPECT_LT(MaxDiffAt(std::vector<int16_t>(got.begin(), got.begin() + 2000), ref, landed, 2), 64);
        EXPECT_EQ(dec.GetPosition(false, false), length);
    }
    dec.Close();
}

// A large ID3v2 tag full of frame-sync patterns is skipped by its size:
// the audio and its length are those of the untagged file.
TEST_F(Mp3Decode, LargeId3v2TagIsSkipped) {
    REQUIRE_TOOL("ffmpeg");
    std::vector<uint8_t> audio = ReadBytes(Path("plain"));
    ASSERT_GT(audio.size(), 20000u);
    // A PRIV frame of 200 kB made of copies of the file's first frames.
    std::vector<uint8_t> priv = {'v', 'r', 0};
    while (priv.size() < 200000) priv.insert(priv.end(), audio.begin(), audio.begin() + 4000);
    std::vector<uint8_t> frame = {'P', 'R', 'I', 'V'};
    const uint32_t fs = static_cast<uint32_t>(priv.size());
    frame.insert(frame.end(), {uint8_t(fs >> 24), uint8_t(fs >> 16), uint8_t(fs >> 8), uint8_t(fs), 0, 0});
    frame.insert(frame.end(), priv.begin(), priv.end());
    const uint32_t ts = static_cast<uint32_t>(frame.size());
    std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, uint8_t((ts >> 21) & 127), uint8_t((ts >> 14) & 127),
                                   uint8_t((ts >> 7) & 127), uint8_t(ts & 127)};
    tagged.insert(tagged.end(), frame.begin(), frame.end());
    tagged.insert(tagged.end(), audio.begin(), audio.end());
    const std::string path = Path("bigtag");
    WriteBytes(path, tagged);

    CMp3Decode plain, big;
    ASSERT_TRUE(plain.Open(Wide(Path("plain")).c_str()));
    ASSERT_TRUE(big.Open(Wide(path).c_str()));
    EXPECT_EQ(big.GetDuration(false, false), plain.GetDuration(false, false));
    EXPECT_EQ(big.GetBitrate(true), 128);
    std::vector<int16_t> a = DecodeAll(plain), b = DecodeAll(big);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    plain.Close();
    big.Close();
}

// Each decoder dithers with its own state: reading two at once gives each
// the samples it gives alone.
TEST_F(Mp3Decode, DecodersDoNotShareDitherState) {
    REQUIRE_TOOL("ffmpeg");
    const std::wstring path = Wide(Path("cbr_noxing"));
    CMp3Decode alone;
    ASSERT_TRUE(alone.Open(path.c_str()));
    std::vector<int16_t> ref = DecodeAll(alone, 1000);
    alone.Close();

    CMp3Decode a, b;
    ASSERT_TRUE(a.Open(path.c_str()));
    ASSERT_TRUE(b.Open(path.c_str()));
    std::vector<int16_t> oa, ob;
    BYTE buf[1000];
    for (bool more = true; more;) {
        more = false;
        for (auto [dec, out] : {std::pair{&a, &oa}, std::pair{&b, &ob}}) {
            UINT n = dec->ReadPcm(buf, sizeof buf);
            if (n) more = true;
            out->insert(out->end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + n));
        }
    }
    EXPECT_TRUE(oa == ref);
    EXPECT_TRUE(ob == ref);
    a.Close();
    b.Close();
}

// Opening an open decoder closes its file first.
TEST_F(Mp3Decode, OpenOnAnOpenDecoderClosesTheOldFile) {
    REQUIRE_TOOL("ffmpeg");
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(Path("cbr_noxing")).c_str()));
    const int before = OpenFiles();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(dec.Open(Wide(Path(i % 2 ? "cbr_noxing" : "rate22k")).c_str()));
    EXPECT_EQ(OpenFiles(), before);
    ASSERT_TRUE(dec.Open(Wide(Path("rate22k")).c_str()));
    EXPECT_EQ(dec.GetSampleRate(), 22050);
    dec.Close();
    EXPECT_EQ(OpenFiles(), before - 1);
}

// Sizes past 4 GB: a sparse file whose audio is followed by zeros.  The
// zeros are no audio: the length is the audio's, and a seek to its end
// plays its last frames.
TEST_F(Mp3Decode, SixtyFourBitFileSizes) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    const std::string path = Path("huge");
    std::filesystem::copy_file(Path("plain"), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path, 5ull << 30);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    const INT64 length = CountFrames(Path("plain")) * 1152 * 1000 / 44100;
    EXPECT_EQ(dec.GetDuration(false, false), length);
    dec.Seek(99, 100, false);
    const size_t left = static_cast<size_t>(length - length * 99 / 100) * 44100 / 1000;
    EXPECT_NEAR(static_cast<double>(DecodeAll(dec).size() / 2), static_cast<double>(left), 44.1);
    dec.Close();
    std::filesystem::remove(path);
}

TEST_F(Mp3Decode, OpenFailures) {
    CMp3Decode dec;
    EXPECT_FALSE(dec.Open(L""));
    EXPECT_FALSE(dec.Open(nullptr));
    EXPECT_FALSE(dec.Open(Wide(Scratch("missing.mp3")).c_str()));
    const std::string text = Scratch("text.mp3");
    WriteBytes(text, std::vector<uint8_t>(20000, 'a'));
    EXPECT_FALSE(dec.Open(Wide(text).c_str()));
    EXPECT_FALSE(dec.IsOpen());
    EXPECT_EQ(dec.ReadPcm(std::vector<BYTE>(16).data(), 16), 0u);
}

// A seek resumes at the sample of its target, with the samples a decode
// from the start gives there and ffmpeg's at the same place; the position
// is that of the audio delivered.
TEST_F(Mp3Decode, SeeksAreSampleAligned) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("lame");
    for (const char* name : {"cbr_info", "vbr", "abr", "mono", "rate22k", "lame_vbr", "lame_abr", "lame_tags", "plain_id3v1",
                             "lame_vbr_noxing"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        CMp3Decode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        const int ch = dec.GetChannels(), rate = dec.GetSampleRate();
        const std::vector<int16_t> whole = DecodeAll(dec);
        const std::vector<int16_t> ref = FfmpegDecode(path, ch);
        const INT64 length = dec.GetDuration(false, false);

        for (INT64 target : {INT64(1), INT64(27), INT64(500), INT64(1234), INT64(2000), INT64(3210), length - 60}) {
            SCOPED_TRACE(target);
            EXPECT_EQ(dec.SeekMs(target), length);
            std::vector<int16_t> got = ReadFrames(dec, 1000);
            ASSERT_EQ(got.size(), static_cast<size_t>(1000 * ch));
            const long landed = static_cast<long>(target * rate / 1000);
            EXPECT_EQ(dec.GetPosition(false, false), static_cast<INT64>(landed + 1000) * 1000 / rate);
            // The same samples as an unbroken decode (dither aside).
            EXPECT_LE(MaxDiffAt(got, whole, landed, ch), 8);
            EXPECT_LT(MaxDiffAt(got, ref, landed, ch), 64);
        }

        // A rewind drops nothing.
        dec.SeekMs(0);
        std::vector<int16_t> again = DecodeAll(dec);
        EXPECT_EQ(again.size(), whole.size());
        EXPECT_LE(MaxDiffAt(std::vector<int16_t>(again.begin(), again.begin() + 4000), whole, 0, ch), 8);
        dec.Close();
    }
}

// A file of a single frame delivers it, and again after a rewind.
TEST_F(Mp3Decode, OneFrameFile) {
    REQUIRE_TOOL("ffmpeg");
    std::vector<uint8_t> bytes = ReadBytes(Path("plain"));
    ASSERT_GT(bytes.size(), 418u);
    ASSERT_EQ(bytes[0], 0xFF);
    bytes.resize(417 + ((bytes[2] >> 1) & 1));  // 128 kbit/s at 44.1 kHz, and the padding byte
    const std::string path = Path("one_frame");
    WriteBytes(path, bytes);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    EXPECT_EQ(dec.GetDuration(false, false), 26);
    EXPECT_EQ(DecodeAll(dec).size(), 2u * 1152);
    EXPECT_EQ(dec.GetPosition(false, false), 26);
    EXPECT_EQ(dec.SeekMs(0), 26);
    EXPECT_EQ(DecodeAll(dec).size(), 2u * 1152);
    dec.Close();
}

// A trailing ID3v1 tag is not audio: the length and the samples are those
// of the file without it.
TEST_F(Mp3Decode, Id3v1TagIsNotAudio) {
    REQUIRE_TOOL("ffmpeg");
    CMp3Decode plain, tagged;
    ASSERT_TRUE(plain.Open(Wide(Path("plain")).c_str()));
    ASSERT_TRUE(tagged.Open(Wide(Path("plain_id3v1")).c_str()));
    const std::vector<uint8_t> bytes = ReadBytes(Path("plain_id3v1"));
    ASSERT_EQ(std::memcmp(&bytes[bytes.size() - 128], "TAG", 3), 0);
    EXPECT_EQ(tagged.GetDuration(false, false), plain.GetDuration(false, false));
    std::vector<int16_t> a = DecodeAll(plain), b = DecodeAll(tagged);
    EXPECT_EQ(a.size(), b.size());
    plain.Close();
    tagged.Close();
}

// A VBR header whose byte count does not fit its length: the bit rate is
// the frame header's, not an overflowed average, and the length that of
// the frames counted.
TEST_F(Mp3Decode, ImplausibleVbrHeaderAverage) {
    REQUIRE_TOOL("ffmpeg");
    const std::string path = Path("xing_bytes");
    std::vector<uint8_t> b = ReadBytes(Path("cbr_info"));
    size_t i = 0;
    while (i + 16 < b.size() && std::memcmp(&b[i], "Info", 4) != 0) ++i;
    ASSERT_LT(i + 16, b.size());
    ASSERT_EQ(b[i + 7] & 3, 3);  // frames and bytes
    const uint8_t frames[4] = {0, 0, 0, 1}, bytes[4] = {0xFF, 0xFF, 0xFF, 0xF0};
    std::memcpy(&b[i + 8], frames, 4);
    std::memcpy(&b[i + 12], bytes, 4);
    WriteBytes(path, b);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    EXPECT_NEAR(static_cast<double>(dec.GetDuration(false, false)), 4025, 30);
    EXPECT_EQ(dec.GetBitrate(true), 128);
    dec.Close();
}

// Files that are not MPEG audio are refused, whatever their name says; MPEG
// audio after some junk is still found.
TEST_F(Mp3Decode, RefusesWhatIsNotMpegAudio) {
    REQUIRE_TOOL("ffmpeg");
    // Noise with fixed seeds: each of these holds false frame syncs that
    // libmad decodes, one after another.
    struct {
        const char* name;
        const char* input;
        const char* format;
    } others[] = {
        {"white1.wav", "-f lavfi -i anoisesrc=d=3:c=white:a=0.5:seed=1", "wav"},
        {"brown1.wav", "-f lavfi -i anoisesrc=d=3:c=brown:a=0.5:seed=1", "wav"},
        {"white2.flac", "-f lavfi -i anoisesrc=d=3:c=white:a=0.5:seed=2", "flac"},
        {"brown5.flac", "-f lavfi -i anoisesrc=d=3:c=brown:a=0.5:seed=5", "flac"},
        {"steps.wav", kSteps, "wav"},
        {"steps.flac", kSteps, "flac"},
        {"steps.raw", kSteps, "s16le"},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        const std::string path = Scratch(std::string(o.name) + ".mp3");
        ASSERT_TRUE(Ffmpeg(o.input, std::string("-ac 2 -ar 44100 -f ") + o.format, path));
        CMp3Decode dec;
        EXPECT_FALSE(dec.Open(Wide(path).c_str()));
        EXPECT_FALSE(dec.IsOpen());
    }

    std::vector<uint8_t> bytes(3001, 0xFF);  // sync bits, no header
    for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = 0x13;
    const std::vector<uint8_t> audio = ReadBytes(Path("plain"));
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    const std::string junk = Path("after_junk");
    WriteBytes(junk, bytes);
    CMp3Decode a, b;
    ASSERT_TRUE(a.Open(Wide(junk).c_str()));
    ASSERT_TRUE(b.Open(Wide(Path("plain")).c_str()));
    EXPECT_TRUE(DecodeAll(a) == DecodeAll(b));
    a.Close();
    b.Close();
}

// Our own recordings (the encoder with its header frame, then the tags)
// read back through the codec table's decoder with the length recorded,
// to the sample frame: CBR (an "Info" header) and VBR, at two rates.
TEST_F(Mp3Decode, OwnRecordingsLengthIsExact) {
    REQUIRE_TOOL("ffprobe");
    struct {
        const char* name;
        int rate, channels;
        bool vbr;
    } recordings[] = {{"cbr", 44100, 2, false}, {"vbr", 44100, 2, true}, {"cbr48", 48000, 1, false}, {"vbr22", 22050, 2, true}};
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.name);
        const std::string path = Path(std::string("own_") + r.name);
        EncoderSettings e;
        e.nMp3SampleRate = r.rate;
        e.nMp3Channels = r.channels;
        e.bMp3Vbr = r.vbr;
        e.nMp3MinKbps = r.rate < 32000 ? 32 : 128;
        TagRecord tag;
        tag.strTitle = L"Recording";
        std::unique_ptr<IAudioEncoder> enc = CreateMp3Encoder();
        ASSERT_TRUE(enc->Open(CString(Wide(path).c_str()), e, tag));
        const std::vector<int16_t> pcm = Sine(r.rate, r.channels, 2.345, 500, 700);
        ASSERT_TRUE(enc->Write(reinterpret_cast<const BYTE*>(pcm.data()), static_cast<UINT>(pcm.size() * 2)));
        ASSERT_TRUE(enc->Close());
        ASSERT_EQ(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Written);

        const HeaderFacts facts = ReadHeaderFacts(path);
        ASSERT_TRUE(facts.found);
        const int spf = r.rate < 32000 ? 576 : 1152;
        const INT64 exact = static_cast<INT64>(facts.Samples(spf)) * 1000 / r.rate;
        EXPECT_NEAR(facts.frames, CountFrames(path), 1);
        std::unique_ptr<IAudioDecoder> dec = CreateMp3Decoder();
        ASSERT_TRUE(dec->Open(CString(Wide(path).c_str())));
        EXPECT_EQ(dec->GetDuration(false, false), exact);
        std::vector<BYTE> buf(65536);
        size_t frames = 0;
        for (UINT n; (n = dec->ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) > 0;) frames += n / (2 * r.channels);
        EXPECT_EQ(frames, static_cast<size_t>(facts.Samples(spf)));
        EXPECT_EQ(frames, pcm.size() / r.channels);
        dec->Close();
    }
}

// A frame that fails to decode (its side information does not match its
// CRC) plays as a frame of silence: the time line after it stays right.
TEST_F(Mp3Decode, DamagedFrameKeepsItsTime) {
    REQUIRE_TOOL("lame");
    const std::string path = Path("crc"), damaged = Path("crc_damaged");
    ASSERT_TRUE(Lame("-p -b 128", Scratch("dec_steps.wav"), path));
    std::vector<uint8_t> b = ReadBytes(path);
    const HeaderFacts facts = ReadHeaderFacts(path);
    ASSERT_TRUE(facts.found);
    // The header frame, then 40 audio frames of 417 or 418 bytes.
    size_t at = 0;
    for (int k = 0; k <= 40; ++k) {
        ASSERT_LT(at + 4, b.size());
        ASSERT_EQ(b[at], 0xFF);
        ASSERT_EQ(b[at + 1] & 1, 0);  // CRC present
        at += 417 + ((b[at + 2] >> 1) & 1);
    }
    b[at + 4 + 2 + 5] ^= 0x5A;
    WriteBytes(damaged, b);

    CMp3Decode good, bad;
    ASSERT_TRUE(good.Open(Wide(path).c_str()));
    ASSERT_TRUE(bad.Open(Wide(damaged).c_str()));
    const std::vector<int16_t> a = DecodeAll(good), d = DecodeAll(bad);
    EXPECT_EQ(a.size(), static_cast<size_t>(facts.Samples(1152)) * 2);
    EXPECT_EQ(d.size(), a.size());
    EXPECT_EQ(bad.GetPosition(false, false), good.GetPosition(false, false));
    // The frame after the damaged one overlaps with silence; two frames on
    // the sound is the same again.
    // (Frame k's samples come out facts.Lead() samples earlier.)
    const long lead = facts.Lead();
    const size_t from = (42 * 1152 - lead) * 2;
    EXPECT_LE(MaxDiffAt(std::vector<int16_t>(d.begin() + from, d.begin() + from + 20000), a, 42 * 1152 - lead, 2), 8);
    // The damaged frame itself is silent once the synthesis filter's
    // memory of the frame before has gone.
    EXPECT_LT(Rms(Channel(d, 2, 0, 40 * 1152 + 576 - lead, 41 * 1152 - lead)), 4);
    EXPECT_GT(Rms(Channel(a, 2, 0, 40 * 1152 + 576 - lead, 41 * 1152 - lead)), 1000);
    good.Close();
    bad.Close();
}

// Frame headers whose sample rate bits are damaged, in one frame or two in
// a row, are no change of rate: the stream keeps its rate and its length,
// the damaged frames play as silence, and the sound after them is where it
// was (the frame after the first damaged one is lost with the sync).
TEST_F(Mp3Decode, DamagedRateBitsAreNoRateChange) {
    REQUIRE_TOOL("lame");
    const std::string path = Path("lame_cbr");
    const HeaderFacts facts = ReadHeaderFacts(path);
    ASSERT_TRUE(facts.found);
    CMp3Decode good;
    ASSERT_TRUE(good.Open(Wide(path).c_str()));
    const std::vector<int16_t> a = DecodeAll(good);
    const long lead = facts.Lead();
    for (int damaged : {1, 2}) {
        SCOPED_TRACE(damaged);
        std::vector<uint8_t> b = ReadBytes(path);
        // The header frame, then audio frames of 417 or 418 bytes; from
        // frame 41 on, as many as damaged say 32 kHz.
        size_t at = 0;
        for (int k = 0; k <= 40 + damaged; ++k) {
            ASSERT_LT(at + 4, b.size());
            ASSERT_EQ(b[at], 0xFF);
            const size_t bytes = 417 + ((b[at + 2] >> 1) & 1);
            if (k > 40) b[at + 2] = static_cast<uint8_t>((b[at + 2] & 0xF3) | 0x08);
            at += bytes;
        }
        const std::string file = Path("rate_bits_" + std::to_string(damaged));
        WriteBytes(file, b);
        CMp3Decode bad;
        ASSERT_TRUE(bad.Open(Wide(file).c_str()));
        EXPECT_EQ(bad.GetSampleRate(), 44100);
        EXPECT_EQ(bad.GetDuration(false, false), good.GetDuration(false, false));
        const std::vector<int16_t> d = DecodeAll(bad);
        EXPECT_GE(d.size(), a.size() - 1152 * 2);
        // (Frame k's samples come out lead samples earlier.)
        EXPECT_LT(Rms(Channel(d, 2, 0, 41 * 1152 + 576 - lead, 42 * 1152 - lead)), 4);
        const long from = 46 * 1152 - lead;
        EXPECT_LE(MaxDiffAt(std::vector<int16_t>(d.begin() + from * 2, d.begin() + from * 2 + 20000), a, from + 1152, 2), 8);
        bad.Close();
    }
    good.Close();
}
