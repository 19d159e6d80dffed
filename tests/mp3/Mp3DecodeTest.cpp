// CMp3Decode against ffmpeg's decoder on files made by ffmpeg's libmp3lame
// encoder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "codecs/mp3/Mp3Decode.h"
#include "tests/mp3/Mp3TestUtil.h"

using namespace mp3test;

namespace {

// 4 s whose frequency steps up every second: left 400, 800, 1200, 1600 Hz;
// right 300, 600, 900, 1200 Hz.
const char* kSteps =
    "-f lavfi -i \"aevalsrc=exprs='0.5*sin(2*PI*t*400*(1+floor(t)))|0.4*sin(2*PI*t*300*(1+floor(t)))':s=44100:d=4\"";

struct Fixture {
    const char* name;
    const char* input;
    const char* args;
    int rate, channels;
    int kbps;  // 0: VBR
};

const Fixture kFixtures[] = {
    {"cbr_noxing", kSteps, "-c:a libmp3lame -b:a 128k -write_xing 0", 44100, 2, 128},
    {"cbr_info", kSteps, "-c:a libmp3lame -b:a 128k", 44100, 2, 128},
    {"vbr", kSteps, "-c:a libmp3lame -q:a 4", 44100, 2, 0},
    {"mono", kSteps, "-ac 1 -c:a libmp3lame -b:a 64k", 44100, 1, 64},
    {"rate22k", kSteps, "-ar 22050 -c:a libmp3lame -b:a 64k", 22050, 2, 64},
    {"plain", kSteps, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0", 44100, 2, 128},
};

class Mp3Decode : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Tool("ffmpeg").empty()) return;
        for (const Fixture& f : kFixtures) Ffmpeg(f.input, f.args, Path(f.name));
    }
    static std::string Path(const std::string& name) { return Scratch("dec_" + name + ".mp3"); }
};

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

void PatchXingFrames(const std::string& file, uint32_t frames) {
    std::vector<uint8_t> b = ReadBytes(file);
    for (size_t i = 0; i + 12 < b.size(); ++i)
        if (std::memcmp(&b[i], "Xing", 4) == 0) {
            ASSERT_TRUE(b[i + 7] & 1);
            b[i + 8] = frames >> 24;
            b[i + 9] = frames >> 16;
            b[i + 10] = frames >> 8;
            b[i + 11] = frames;
            WriteBytes(file, b);
            return;
        }
    FAIL() << "no Xing header in " << file;
}

}  // namespace

// The same samples as ffmpeg's decoder, the whole file from its first
// frame on, with the stream facts ffprobe reports.
TEST_F(Mp3Decode, MatchesFfmpegOnLameFiles) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = Path(f.name);
        CMp3Decode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        EXPECT_TRUE(dec.IsOpen());
        EXPECT_EQ(dec.GetSampleRate(), f.rate);
        EXPECT_EQ(dec.GetChannels(), f.channels);
        EXPECT_EQ(dec.GetBitsPerSample(), 16);
        if (f.kbps) EXPECT_EQ(dec.GetBitrate(true), f.kbps);
        else EXPECT_NEAR(dec.GetBitrate(true), std::atoi(Probe(path)["format_bit_rate"].c_str()) / 1000.0, 8);
        EXPECT_EQ(dec.GetBitrate(false) / 1000, dec.GetBitrate(true));

        const double probed = std::atof(Probe(path)["duration"].c_str()) * 1000;
        EXPECT_NEAR(static_cast<double>(dec.GetDuration(false, false)), 4000 + 60, 70);
        EXPECT_NEAR(static_cast<double>(dec.GetDuration(false, false)), probed, 60);
        EXPECT_EQ(dec.GetDuration(true, false), 4);

        std::vector<int16_t> ours = DecodeAll(dec);
        EXPECT_EQ(dec.ReadPcm(std::vector<BYTE>(64).data(), 64), 0u);
        std::vector<int16_t> ref = FfmpegDecode(path, f.channels);
        ASSERT_FALSE(ref.empty());
        Alignment a = Align(ref, ours, f.channels, 3000);
        // ffmpeg leaves out the encoder delay (and a header frame) that
        // this decoder delivers: ours runs ahead by at most that much, and
        // nothing of the opening is missing.
        EXPECT_GE(a.lag, 0);
        EXPECT_LE(a.lag, 1152 + 1105 + 1);
        EXPECT_GE(a.compared, ref.size() / f.channels - 10);
        EXPECT_LT(a.rmsDiff, 4.0);
        EXPECT_LT(a.maxDiff, 64.0);
        // Position at the end: the time of everything decoded.
        EXPECT_NEAR(static_cast<double>(dec.GetPosition(false, false)),
                    1000.0 * (ours.size() / f.channels) / f.rate, 2);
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

// A range delivers its span only, from the start of the frame that holds
// its start; a seek lands on the frame that holds its target and is
// applied by the next read.
TEST_F(Mp3Decode, RangesAndSeeksLand) {
    REQUIRE_TOOL("ffmpeg");
    for (const char* name : {"cbr_noxing", "vbr"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const double frame = 1152 * 1000.0 / 44100;
        const double delay = 1105 * 1000.0 / 44100;  // encoder and decoder delay

        CMp3Decode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        const INT64 length = dec.GetDuration(false, false);

        // Range 2000..3000 ms: the 1200 Hz second only.
        dec.SetRange(2000, 3000);
        EXPECT_EQ(dec.GetDuration(false, true), 1000);
        EXPECT_EQ(dec.GetDuration(true, true), 1);
        std::vector<int16_t> pcm = DecodeAll(dec);
        const double ms = 1000.0 * (pcm.size() / 2) / 44100;
        EXPECT_GE(ms, 1000);
        EXPECT_LT(ms, 1000 + frame);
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
        const INT64 landed = target * 44100 / 1000 / 1152 * 1152;  // first sample of the target's frame
        EXPECT_EQ(dec.GetPosition(false, false), (landed + 1152) * 1000 / 44100);
        std::vector<int16_t> rest = DecodeAll(dec);
        rest.insert(rest.begin(), reinterpret_cast<int16_t*>(first), reinterpret_cast<int16_t*>(first + sizeof first));
        EXPECT_NEAR(Frequency(Channel(rest, 2, 0, 1000, 10000), 44100), 1200, 12);
        const long step = FirstWindowAt(rest, 2, 44100, 1600);
        ASSERT_GT(step, 0);
        // The step is found to 5 ms (a quarter of the 20 ms window).
        const double late = (3000 + delay - 1000.0 * step / 44100) - target;
        EXPECT_GE(late, -frame - 6);
        EXPECT_LE(late, 6);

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

// The length comes from the VBR header's frame count and the first
// frame's duration, as a float of seconds; the file size plays no part.
TEST_F(Mp3Decode, LengthFromTheVbrHeader) {
    REQUIRE_TOOL("ffmpeg");
    const std::string path = Path("xing1000");
    std::filesystem::copy_file(Path("vbr"), path, std::filesystem::copy_options::overwrite_existing);
    PatchXingFrames(path, 1000);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    // 1000 x 1152 / 44100 s = 26122 ms, held as the float 26.121999...
    EXPECT_EQ(dec.GetDuration(false, false), 26121);
    EXPECT_EQ(dec.GetDuration(true, false), 26);
    dec.Close();

    // A frame count of 0 gives length 0: nothing divides by it, reading
    // still works, seeks and range ends are ignored.
    PatchXingFrames(path, 0);
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    EXPECT_EQ(dec.GetDuration(false, false), 0);
    EXPECT_EQ(dec.GetDuration(false, true), 0);
    dec.SetRange(0, 1000);
    dec.Seek(1, 2, false);
    EXPECT_EQ(dec.SeekMs(100), 0);
    std::vector<int16_t> pcm = DecodeAll(dec);
    EXPECT_NEAR(static_cast<double>(pcm.size() / 2), 4.0 * 44100, 3 * 1152);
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

// Sizes past 4 GB: a sparse file whose audio is followed by zeros.
TEST_F(Mp3Decode, SixtyFourBitFileSizes) {
    REQUIRE_TOOL("ffmpeg");
    const std::string path = Path("huge");
    std::filesystem::copy_file(Path("plain"), path, std::filesystem::copy_options::overwrite_existing);
    const uintmax_t size = 5ull << 30;
    std::filesystem::resize_file(path, size);
    CMp3Decode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    EXPECT_EQ(dec.GetDuration(true, false), static_cast<INT64>(size * 8 / 128000));
    dec.Seek(99, 100, false);  // into the zeros, past 4 GB
    EXPECT_EQ(dec.ReadPcm(std::vector<BYTE>(4096).data(), 4096), 0u);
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
