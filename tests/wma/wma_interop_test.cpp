// ffmpeg's WMA files read through the WMA row of the codec table (its
// adapter's decoder and tag functions) as a player and the cutter read
// them: a seek to 1.000 s, to a third of the file and a range
// start deliver the sample ffmpeg's decode from the start has there (to the
// millisecond), and the position is that of what was handed out.  The genre
// reaches other programs, and theirs reaches us.
#include <cstring>

#include "codecs/wma/WMCodec.h"
#include "codecs/wma/WmaAdapter.h"
#include "tests/wma/AsfLib.h"

using namespace wmatest;

namespace {

struct Row {
    const char* name;
    const char* args;
    int rate, channels;
};

const Row kRows[] = {
    {"v2_44k_stereo.wma", "-c:a wmav2 -b:a 128k", 44100, 2},
    {"v2_22k_mono.wma", "-c:a wmav2 -b:a 32k", 22050, 1},
    {"v1_44k_mono.wma", "-c:a wmav1 -b:a 64k", 44100, 1},
    {"v2_48k_stereo.wma", "-c:a wmav2 -b:a 96k", 48000, 2},
    {"v1_16k_stereo.wma", "-c:a wmav1 -b:a 32k", 16000, 2},
};

// A sweep: every sample differs from its neighbours, so a shift shows.
std::string MakeRow(const Row& r) {
    const std::string path = Scratch(std::string("interop_") + r.name);
    MustRun(std::string(VR_FFMPEG) + " -v error -y -f lavfi -i " +
            Quote("aevalsrc=exprs=0.4*sin(2*PI*(200+300*t)*t):s=" + std::to_string(r.rate) + ":d=3") + " -ac " +
            std::to_string(r.channels) + " " + r.args + " " + Quote(path));
    return path;
}

std::vector<int16_t> Samples(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

std::vector<int16_t> ReadFrames(IAudioDecoder& dec, size_t frames, int channels) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(frames * static_cast<size_t>(channels));
    while (out.size() < buf.size()) {
        const UINT n = dec.ReadPcm(reinterpret_cast<BYTE*>(buf.data()),
                                   static_cast<UINT>((buf.size() - out.size()) * 2));
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n / 2);
    }
    return out;
}

// Where got lies in ref, in sample frames from expected, searched within a
// millisecond and a half either side; the largest difference there.
struct Landing {
    long offset = 0;
    double maxDiff = 1e9;
};

Landing Land(const std::vector<int16_t>& got, const std::vector<int16_t>& ref, long expected, int channels,
             int rate) {
    Landing best;
    const long span = rate * 3 / 2000;
    for (long off = -span; off <= span; ++off) {
        const long at = (expected + off) * channels;
        if (at < 0 || at + static_cast<long>(got.size()) > static_cast<long>(ref.size())) continue;
        double mx = 0;
        for (size_t i = 0; i < got.size() && mx < best.maxDiff; ++i)
            mx = std::max(mx, std::fabs(static_cast<double>(got[i]) - ref[static_cast<size_t>(at) + i]));
        if (mx < best.maxDiff) best = {off, mx};
    }
    return best;
}

class WmaInterop : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("VELTRISCO_WMFVER");
        ASSERT_EQ(g_WMCodec.Load(), TRUE);
    }
    void TearDown() override { g_WMCodec.Unload(); }
};

}  // namespace

TEST_F(WmaInterop, SeeksAndRangeStartsLandOnFfmpegsSample) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const std::string path = MakeRow(r);
        const std::vector<int16_t> ref = Samples(FfmpegPcm(path));
        std::unique_ptr<IAudioDecoder> dec = CreateWmaDecoder();
        ASSERT_TRUE(dec->Open(CString(Wide(path))));
        ASSERT_EQ(dec->GetFormat(), (PcmFormat{r.rate, 16, r.channels}));
        // Where the codec fills a band with noise, its generator runs on
        // from the file's start: a decode begun elsewhere differs there by
        // a few steps.  A shift by one sample of the sweep differs by
        // hundreds.
        const double kNoise = 64;
        const INT64 length = dec->GetDuration(false, false);
        const size_t n = static_cast<size_t>(r.rate / 10);

        // From the start: ffmpeg's samples; the position is that of the
        // last sample handed out, whatever the request sizes.
        std::vector<int16_t> head = ReadFrames(*dec, n, r.channels);
        ASSERT_EQ(head.size(), n * r.channels);
        EXPECT_EQ(Land(head, ref, 0, r.channels, r.rate).offset, 0);
        EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>(n * 1000 / r.rate));

        for (INT64 target : {INT64(1000), length / 3, INT64(1), INT64(2500)}) {
            SCOPED_TRACE(target);
            dec->SeekMs(target);
            const std::vector<int16_t> got = ReadFrames(*dec, n, r.channels);
            ASSERT_EQ(got.size(), n * r.channels);
            const long landed = static_cast<long>(target * r.rate / 1000);
            const Landing l = Land(got, ref, landed, r.channels, r.rate);
            EXPECT_LE(std::abs(l.offset), r.rate / 1000);
            EXPECT_LE(l.maxDiff, kNoise);
            EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>((landed + n) * 1000 / r.rate));
        }

        // A range from 1.000 s to 1.500 s, as the cutter reads it.
        dec->SetRange(1000, 1500);
        const std::vector<int16_t> part = ReadFrames(*dec, static_cast<size_t>(r.rate), r.channels);
        EXPECT_NEAR(static_cast<double>(part.size() / r.channels), r.rate / 2.0, r.rate / 1000.0);
        const Landing l = Land(std::vector<int16_t>(part.begin(), part.begin() + static_cast<long>(n) * r.channels), ref,
                               r.rate, r.channels, r.rate);
        EXPECT_LE(std::abs(l.offset), r.rate / 1000);
        EXPECT_LE(l.maxDiff, kNoise);
        EXPECT_TRUE(dec->Close());
    }
}

TEST_F(WmaInterop, GenreIsWrittenAsBothAttributesAndReadFromEither) {
    const std::string path = MakeRow(kRows[1]);
    TagRecord tag;
    tag.strTitle = L"Genre test";
    tag.strGenre = L"Jazz";
    ASSERT_TRUE(WriteWmaFileTag(CString(Wide(path)), tag, TagWriteOptions{}));
    const std::string mutagen = std::string(VR_PYTHON3) + " -c " +
                                Quote("import sys, mutagen.asf\nf = mutagen.asf.ASF(sys.argv[1])\n"
                                      "print(f['WM/GenreID'][0], f['WM/Genre'][0], sep='|')\n") +
                                " " + Quote(path);
    EXPECT_EQ(MustRun(mutagen), "Jazz|Jazz\n");
    EXPECT_EQ(Probe(path)["TAG:genre"], "Jazz");

    // Another program's genre, in WM/Genre only (a number or a name).
    for (const char* genre : {"Blues", "(17)"}) {
        MustRun(std::string(VR_PYTHON3) + " -c " +
                Quote("import sys, mutagen.asf\nf = mutagen.asf.ASF(sys.argv[1])\n"
                      "f.pop('WM/GenreID', None)\nf['WM/Genre'] = [sys.argv[2]]\nf.save()\n") +
                " " + Quote(path) + " " + Quote(genre));
        TagRecord back;
        ASSERT_TRUE(ReadWmaFileTag(CString(Wide(path)), &back));
        EXPECT_EQ(back.strGenre, std::string(genre) == "Blues" ? L"Blues" : L"Rock");
        EXPECT_EQ(back.strTitle, L"Genre test");
    }
}
