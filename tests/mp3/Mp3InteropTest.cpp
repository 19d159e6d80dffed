// MP3 files of the peers (lame, ffmpeg, encodes joined, with another
// channel mode or sample rate and with tags between) and our own, read
// through the codec table and compared with ffmpeg's decode (of each part
// of a join alone): the same sample count and samples, seeks and range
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
    // Joined: the first part ends with an APEv2 tag, a Lyrics3 block and an
    // ID3v1 tag, the second begins with an ID3v2 tag (mutagen's) whose
    // private frame holds frames of the first part.
    bool tagsBetween = false;
    const char* laterArgs = nullptr;  // joined: lame's arguments of the second part, when others
};

const Row kRows[] = {
    {"lame_vbr_22k_mono", "lame", "-V 2", 22050, 1, 2.0},
    {"lame_cbr_44k", "lame", "-b 128", 44100, 2, 3.0},
    {"ffmpeg_abr_48k", "ffmpeg", "-c:a libmp3lame -abr 1 -b:a 96k", 48000, 2, 3.0},
    {"ffmpeg_cbr_32k_mono", "ffmpeg", "-c:a libmp3lame -b:a 48k", 32000, 1, 2.5},
    {"own_vbr_44k", "own", "", 44100, 2, 2.5},
    {"joined_vbr", "joined", "-V 4", 44100, 2, 4.0, 44100, 2},
    {"joined_stereo_mono", "joined", "-b 128", 44100, 2, 4.0, 44100, 1},
    {"joined_mono_stereo", "joined", "-b 128", 44100, 1, 4.0, 44100, 2},
    {"joined_44k_32k", "joined", "-b 128", 44100, 2, 4.0, 32000, 2},
    {"joined_tags_44k_22k_mono", "joined", "-b 128", 44100, 2, 4.06, 22050, 1, true},
    // An encode without a header frame, then one with it, of one bit rate:
    // nothing at open tells the parts apart.
    {"joined_plain_then_lame", "joined", "-b 128 -t", 44100, 2, 4.0, 44100, 2, false, "-b 128"},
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

// The tags of a join's parts: the first part ends with an APEv2 tag
// (mutagen's), a Lyrics3 version 2 block and an ID3v1 tag; the second
// begins with an ID3v2 tag (mutagen's) whose private frame holds the first
// part's first frames, sync words and all.
void TagParts(const std::string& first, const std::string& second) {
    ASSERT_EQ(mp3test::Run(Quote(Tool("python3")) + " -c " +
                               Quote("import sys\nfrom mutagen import apev2, id3\n"
                                     "t = apev2.APEv2()\nt['Title'] = 'First part'\nt.save(sys.argv[1])\n"
                                     "frames = open(sys.argv[1], 'rb').read()[:6000]\n"
                                     "t = id3.ID3()\nt.add(id3.TIT2(encoding=3, text='Second part'))\n"
                                     "t.add(id3.PRIV(owner='veltrisco', data=frames * 4))\nt.save(sys.argv[2])\n") +
                               " " + Quote(first) + " " + Quote(second)),
              0);
    std::vector<uint8_t> bytes = ReadBytes(first);
    const std::string lyrics = "LYRICSBEGININD00002" "10LYR00011" "Ah la la la";
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", lyrics.size());
    const std::string block = lyrics + size + "LYRICS200";
    std::string v1(128, '\0');
    v1.replace(0, 3, "TAG");
    v1.replace(3, 10, "First part");
    bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    WriteBytes(first, bytes);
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
        Lame(r.laterArgs ? r.laterArgs : r.args, ToneWav(b, r.laterRate, r.laterChannels, r.seconds / 2, 550),
             Scratch(b + ".mp3"));
        if (r.tagsBetween) TagParts(Scratch(a + ".mp3"), Scratch(b + ".mp3"));
        std::vector<uint8_t> bytes = ReadBytes(Scratch(a + ".mp3")), tail = ReadBytes(Scratch(b + ".mp3"));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        WriteBytes(path, bytes);
    }
    return path;
}

bool Joined(const Row& r) {
    return std::string(r.maker) == "joined";
}

bool RateChanges(const Row& r) {
    return Joined(r) && r.laterRate != r.rate;
}

// ffmpeg's decode of the row's file; of a join, the parts decoded each
// alone, the second in the first's rate and channels as we give it (mono
// on both sides).  firstFrames: the first part's sample frames.
std::vector<int16_t> Reference(const Row& r, const std::string& path, size_t* firstFrames) {
    if (!Joined(r)) {
        std::vector<int16_t> ref = FfmpegDecode(path, r.channels);
        *firstFrames = ref.size() / static_cast<size_t>(r.channels);
        return ref;
    }
    std::vector<int16_t> ref = FfmpegDecode(Scratch(std::string(r.name) + "_a.mp3"), r.channels);
    *firstFrames = ref.size() / static_cast<size_t>(r.channels);
    const std::string later = Scratch(std::string(r.name) + "_b_as_first.wav");
    std::string args = "-ar " + std::to_string(r.rate);
    if (r.channels == 2 && r.laterChannels == 1) args += " -af " + Quote("pan=stereo|c0=c0|c1=c0");
    EXPECT_TRUE(Ffmpeg("-i " + Quote(Scratch(std::string(r.name) + "_b.mp3")), args, later));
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
        // A join gives each part as that part alone gives it: the first
        // part's padding and the second's header frame and delay are cut,
        // and its tags never sound.  A part at another rate is resampled as
        // ffmpeg resamples it, from its first sample on.
        const size_t slack = RateChanges(r) ? 2 : 0;

        std::unique_ptr<IAudioDecoder> dec = FindCodec(FMT_MP3)->createDecoder();
        ASSERT_TRUE(dec->Open(CString(Wide(path))));
        EXPECT_EQ(dec->GetFormat(), (PcmFormat{r.rate, 16, r.channels}));
        const INT64 opened = dec->GetDuration(false, false);
        const std::vector<int16_t> whole = ReadAll(*dec);
        const size_t wholeFrames = whole.size() / static_cast<size_t>(r.channels);
        EXPECT_LE(std::max(wholeFrames, refFrames) - std::min(wholeFrames, refFrames), slack)
            << wholeFrames << " against " << refFrames;
        const INT64 duration = dec->GetDuration(false, false);
        EXPECT_EQ(static_cast<INT64>(wholeFrames * 1000 / r.rate), duration);
        // A file of one bit rate without a header frame at its start has its
        // length from its size at open; its frames are counted once a second
        // part shows.
        EXPECT_NEAR(static_cast<double>(opened), static_cast<double>(duration), r.laterArgs ? duration / 50.0 : 0.0);
        EXPECT_LE(MaxDiffAt(Head(whole, std::min(refFrames, wholeFrames), r.channels), ref, 0, r.channels), kRounding);
        EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>(wholeFrames * 1000 / r.rate));

        // A seek to 1.000 s, to a third and to three quarters of the file:
        // the samples a decode from the start has there, and the position
        // of what was delivered.
        for (INT64 target : {INT64(1000), duration / 3, duration * 3 / 4}) {
            SCOPED_TRACE(target);
            dec->SeekMs(target);
            const std::vector<int16_t> got = ReadFrames(*dec, 1024, r.channels);
            ASSERT_EQ(got.size(), 1024u * r.channels);
            const size_t landed = static_cast<size_t>(target * r.rate / 1000);
            EXPECT_LE(MaxDiffAt(got, ref, static_cast<long>(landed), r.channels), kRounding);
            EXPECT_LE(MaxDiffAt(got, whole, static_cast<long>(landed), r.channels), 8);
            EXPECT_EQ(dec->GetPosition(false, false), static_cast<INT64>((landed + 1024) * 1000 / r.rate));
        }

        // A range from 1.000 s to 1.500 s: its samples, ending at its end.
        dec->SetRange(1000, 1500);
        const std::vector<int16_t> part = ReadAll(*dec, 1000);
        EXPECT_EQ(part.size(), static_cast<size_t>(r.rate / 2 * r.channels));
        EXPECT_LE(MaxDiffAt(part, ref, r.rate, r.channels), kRounding);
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
