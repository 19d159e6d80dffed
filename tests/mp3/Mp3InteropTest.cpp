// MP3 files of the peers (lame, ffmpeg, files joined with another channel
// mode or sample rate) and our own, read through the codec table and compared with
// ffmpeg's decode: the same sample count and samples, seeks and range
// starts on the sample ffmpeg has there; and tags in any script written
// through the table's row as the converter and the cutter write them, read
// back by mutagen and ffprobe.
#include "codecs/mp3/Mp3Adapter.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "platform/text.h"
#include "tests/mp3/Mp3TestUtil.h"

using namespace mp3test;

namespace {

struct Row {
    const char* name;
    const char* maker;  // "lame", "ffmpeg", "own" or "joined" (two files of lame, each with its header
                        // frame, the second of the later rate and channels)
    const char* args;   // lame's or ffmpeg's encoder arguments
    int rate, channels;
    double seconds;
    int laterRate = 0, laterChannels = 0;
};

const Row kRows[] = {
    {"lame_vbr_22k_mono", "lame", "-V 2", 22050, 1, 2.0},
    {"lame_cbr_44k", "lame", "-b 128", 44100, 2, 3.0},
    {"ffmpeg_abr_48k", "ffmpeg", "-c:a libmp3lame -abr 1 -b:a 96k", 48000, 2, 3.0},
    {"ffmpeg_cbr_32k_mono", "ffmpeg", "-c:a libmp3lame -b:a 48k", 32000, 1, 2.5},
    {"own_vbr_44k", "own", "", 44100, 2, 2.5},
    {"joined_stereo_mono", "joined", "-b 128", 44100, 2, 4.0, 44100, 1},
    {"joined_mono_stereo", "joined", "-b 128", 44100, 1, 4.0, 44100, 2},
    {"joined_44k_32k", "joined", "-b 128", 44100, 2, 4.0, 32000, 2},
};

// A tone of a few partials, so that a shift by a sample shows.
std::string ToneWav(const std::string& name, int rate, int channels, double seconds, double base) {
    const std::string wav = Scratch(name + ".wav");
    const std::vector<int16_t> pcm = Sine(rate, channels, seconds, base, base * 1.5, 0.4);
    std::string header = "RIFF....WAVEfmt ";
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) header.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(16, 4), le(1, 2), le(static_cast<uint32_t>(channels), 2), le(static_cast<uint32_t>(rate), 4);
    le(static_cast<uint32_t>(rate * channels * 2), 4), le(static_cast<uint32_t>(channels * 2), 2), le(16, 2);
    header += "data";
    le(static_cast<uint32_t>(pcm.size() * 2), 4);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
    bytes.insert(bytes.end(), p, p + pcm.size() * 2);
    WriteBytes(wav, bytes);
    return wav;
}

std::string MakeRow(const Row& r) {
    const std::string path = Scratch(std::string("interop_") + r.name + ".mp3");
    const std::string maker = r.maker;
    if (maker == "lame") {
        Lame(r.args, ToneWav(r.name, r.rate, r.channels, r.seconds, 440), path);
    } else if (maker == "ffmpeg") {
        Ffmpeg("-i " + Quote(ToneWav(r.name, r.rate, r.channels, r.seconds, 440)), r.args, path);
    } else if (maker == "own") {
        EncoderSettings e;
        e.nMp3SampleRate = r.rate;
        e.nMp3Channels = r.channels;
        e.bMp3Vbr = TRUE;
        std::unique_ptr<IAudioEncoder> enc = FindCodec(FMT_MP3)->createEncoder();
        const std::vector<int16_t> pcm = Sine(r.rate, r.channels, r.seconds, 440, 660, 0.4);
        EXPECT_TRUE(enc->Open(CString(Wide(path)), e, TagRecord{}));
        EXPECT_TRUE(enc->Write(reinterpret_cast<const BYTE*>(pcm.data()), static_cast<UINT>(pcm.size() * 2)));
        EXPECT_TRUE(enc->Close());
        enc->WriteTagAfterClose();
    } else {
        const std::string a = std::string(r.name) + "_a", b = std::string(r.name) + "_b";
        Lame(r.args, ToneWav(a, r.rate, r.channels, r.seconds / 2, 440), Scratch(a + ".mp3"));
        Lame(r.args, ToneWav(b, r.laterRate, r.laterChannels, r.seconds / 2, 550), Scratch(b + ".mp3"));
        std::vector<uint8_t> bytes = ReadBytes(Scratch(a + ".mp3")), tail = ReadBytes(Scratch(b + ".mp3"));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        WriteBytes(path, bytes);
    }
    return path;
}

bool RateChanges(const Row& r) {
    return r.laterRate && r.laterRate != r.rate;
}

// ffmpeg's decode of the row's file; where the rate changes, the sum of the
// parts decoded separately, the second resampled to the first's rate.
// firstFrames: the first part's sample frames.
std::vector<int16_t> Reference(const Row& r, const std::string& path, size_t* firstFrames) {
    if (!RateChanges(r)) {
        std::vector<int16_t> ref = FfmpegDecode(path, r.channels);
        *firstFrames = ref.size() / static_cast<size_t>(r.channels);
        return ref;
    }
    std::vector<int16_t> ref = FfmpegDecode(Scratch(std::string(r.name) + "_a.mp3"), r.channels);
    *firstFrames = ref.size() / static_cast<size_t>(r.channels);
    const std::string later = Scratch(std::string(r.name) + "_b_resampled.wav");
    EXPECT_TRUE(Ffmpeg("-i " + Quote(Scratch(std::string(r.name) + "_b.mp3")), "-ar " + std::to_string(r.rate), later));
    const std::vector<int16_t> tail = FfmpegDecode(later, r.channels);
    ref.insert(ref.end(), tail.begin(), tail.end());
    return ref;
}

std::vector<int16_t> ReadAll(IAudioDecoder& dec, UINT piece = 4099) {
    std::vector<int16_t> out;
    std::vector<BYTE> buf(piece);
    for (UINT n; (n = dec.ReadPcm(buf.data(), piece)) > 0;) {
        const size_t at = out.size();
        out.resize(at + n / 2);
        std::memcpy(&out[at], buf.data(), n);
    }
    return out;
}

std::vector<int16_t> ReadFrames(IAudioDecoder& dec, size_t frames, int channels) {
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    const UINT n = dec.ReadPcm(reinterpret_cast<BYTE*>(out.data()), static_cast<UINT>(out.size() * 2));
    out.resize(n / 2);
    return out;
}

// The first frames sample frames of pcm.
std::vector<int16_t> Head(const std::vector<int16_t>& pcm, size_t frames, int channels) {
    return std::vector<int16_t>(pcm.begin(), pcm.begin() + std::min(pcm.size(), frames * static_cast<size_t>(channels)));
}

}  // namespace

// Dither and ffmpeg's float decoding differ by a few steps; a shift by one
// sample of these tones by hundreds.
TEST(Mp3Interop, PeerAndOwnFilesDecodeAsFfmpegDoes) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("lame");
    const double kRounding = 24;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const std::string path = MakeRow(r);
        size_t firstFrames = 0;
        const std::vector<int16_t> ref = Reference(r, path, &firstFrames);
        const size_t refFrames = ref.size() / static_cast<size_t>(r.channels);
        ASSERT_GT(refFrames, static_cast<size_t>(r.rate));
        // Where the channels change, ours mixes stereo down as ffmpeg does,
        // but doubles mono where ffmpeg spreads it at -3 dB: there only the
        // stereo part is compared with ffmpeg's samples.  Where the rate
        // changes, the join keeps what the parts' own headers have trimmed
        // there (the first part's padding, the second's header frame and
        // delay): up to three frames of the second part more, and that part
        // lies where those put it.
        const bool joined = std::string(r.maker) == "joined";
        const size_t compared = RateChanges(r)                    ? firstFrames - 2000
                                : (joined && r.channels == 2) ? refFrames / 2 - 2000
                                                              : refFrames;
        const size_t slack = RateChanges(r) ? static_cast<size_t>(3 * 1152 * r.rate / r.laterRate) : 0;

        std::unique_ptr<IAudioDecoder> dec = FindCodec(FMT_MP3)->createDecoder();
        ASSERT_TRUE(dec->Open(CString(Wide(path))));
        EXPECT_EQ(dec->GetFormat(), (PcmFormat{r.rate, 16, r.channels}));
        const INT64 duration = dec->GetDuration(false, false);
        EXPECT_GE(duration, static_cast<INT64>(refFrames * 1000 / r.rate));
        EXPECT_LE(duration, static_cast<INT64>((refFrames + slack) * 1000 / r.rate));
        const std::vector<int16_t> whole = ReadAll(*dec);
        const size_t wholeFrames = whole.size() / static_cast<size_t>(r.channels);
        EXPECT_GE(wholeFrames, refFrames);
        EXPECT_LE(wholeFrames, refFrames + slack);
        EXPECT_EQ(static_cast<INT64>(wholeFrames * 1000 / r.rate), duration);
        EXPECT_LE(MaxDiffAt(Head(whole, compared, r.channels), ref, 0, r.channels), kRounding);
        EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>(wholeFrames * 1000 / r.rate));
        if (RateChanges(r)) {
            // The second part at its pitch and in its place: its last half
            // second is ffmpeg's, but for the fraction of a sample the join
            // moves it by.  At the first part's rate it would be off by
            // thousands.
            const size_t at = refFrames - static_cast<size_t>(r.rate / 2);
            const std::vector<int16_t> tail(ref.begin() + static_cast<long>(at * r.channels),
                                            ref.begin() + static_cast<long>((at + 1024) * r.channels));
            double best = 1e9;
            for (size_t shift = 0; shift + refFrames <= wholeFrames; ++shift)
                best = std::min(best, MaxDiffAt(tail, whole, static_cast<long>(at + shift), r.channels));
            EXPECT_LE(best, 8 * kRounding);
        }

        // A seek to 1.000 s, to a third and to three quarters of the file:
        // the samples a decode from the start has there, and the position
        // of what was delivered.
        for (INT64 target : {INT64(1000), duration / 3, duration * 3 / 4}) {
            SCOPED_TRACE(target);
            dec->SeekMs(target);
            const std::vector<int16_t> got = ReadFrames(*dec, 1024, r.channels);
            ASSERT_EQ(got.size(), 1024u * r.channels);
            const size_t landed = static_cast<size_t>(target * r.rate / 1000);
            if (landed + 1024 < compared) {
                EXPECT_LE(MaxDiffAt(got, ref, static_cast<long>(landed), r.channels), kRounding);
            }
            EXPECT_LE(MaxDiffAt(got, whole, static_cast<long>(landed), r.channels), 8);
            EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>((landed + 1024) * 1000 / r.rate));
        }

        // A range from 1.000 s to 1.500 s: its samples, ending at its end.
        dec->SetRange(1000, 1500);
        const std::vector<int16_t> part = ReadAll(*dec, 1000);
        EXPECT_EQ(part.size(), static_cast<size_t>(r.rate / 2 * r.channels));
        if (static_cast<size_t>(r.rate) * 3 / 2 < compared) {
            EXPECT_LE(MaxDiffAt(part, ref, r.rate, r.channels), kRounding);
        }
        EXPECT_LE(MaxDiffAt(part, whole, r.rate, r.channels), 8);
        dec->Close();
    }
}

// Text Latin-1 cannot hold reaches the other programs whole through the
// table's tag write with the default options (the converter's and the
// cutter's way); ffprobe reads the same strings.
TEST(Mp3Interop, TagsInAnyScriptReachMutagenAndFfprobe) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("python3");
    const std::string path = Scratch("interop_tags.mp3");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=500:duration=1\"", "-c:a libmp3lame -b:a 64k", path));
    TagRecord tag;
    tag.strTitle = Utf8ToWide("東京");
    tag.strArtist = Utf8ToWide("Ünïcødé – dash");
    tag.strAlbum = Utf8ToWide("Ålbum");
    tag.strComment = Utf8ToWide("Привет");
    ASSERT_TRUE(FindCodec(FMT_MP3)->writeTag(CString(Wide(path)), tag, TagWriteOptions{}));

    std::string out;
    ASSERT_EQ(mp3test::Run(Quote(Tool("python3")) + " -c " +
                      Quote("import sys\nfrom mutagen import id3\nt = id3.ID3(sys.argv[1])\n"
                            "for k in ('TIT2', 'TPE1', 'TALB'):\n    print(k, int(t[k].encoding), t[k].text[0], sep='|')\n"
                            "c = t.getall('COMM')[0]\nprint('COMM', int(c.encoding), c.text[0], sep='|')\n") +
                      " " + Quote(path),
                  &out),
              0)
        << out;
    EXPECT_EQ(out, "TIT2|1|東京\nTPE1|1|Ünïcødé – dash\nTALB|0|Ålbum\nCOMM|1|Привет\n");

    ASSERT_EQ(mp3test::Run(Quote(Tool("ffprobe")) + " -v error -show_entries format_tags=title,artist,album -of "
                                            "default=nw=1 " + Quote(path),
                  &out),
              0);
    EXPECT_NE(out.find("TAG:title=東京"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:artist=Ünïcødé – dash"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:album=Ålbum"), std::string::npos) << out;

    TagRecord back;
    ASSERT_TRUE(FindCodec(FMT_MP3)->readTag(CString(Wide(path)), &back));
    EXPECT_EQ(back.strTitle, tag.strTitle);
    EXPECT_EQ(back.strArtist, tag.strArtist);
    EXPECT_EQ(back.strComment, tag.strComment);
}
