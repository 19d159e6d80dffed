// Files made by the peer tools (oggenc, flac, jmac, mutagen), damaged ones
// too, read through the codec table as the player and the converter read
// them, against ffprobe's and ffmpeg's view of the same file: the format,
// the sample count, the samples, a seek to 1.000 s, a range from 1 s to
// 2 s, and the tag as mutagen reads it.
#include <gtest/gtest.h>

#include <strings.h>

#include "codecs/ape/ApeDecode.h"
#include "codecs/flac/FlacDecode.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "platform/text.h"
#include "tests/oggflac/OggFlacTestUtil.h"

using namespace oftest;

namespace {

enum class Kind {
    Lossless,  // bit-exact with ffmpeg
    Lossy,     // ffmpeg's samples within the decoders' rounding
    Chain,     // the first link as Lossy, the later link resampled into its format
    Damaged,   // the source's samples or silence, at least as many as ffmpeg recovers
    DamagedOrRefused,  // as Damaged; or, when no frame decodes, refused with the reason
};

struct Row {
    const char* name;  // the fixture
    int format;
    Kind kind;
    int rate, channels;      // what the decoder delivers (16 bits)
    const char* source;      // the WAV the fixture was made of
    int damagedFrames;       // FLAC and APE: the damaged frames the format's decoder counts
    const char* title;       // UTF-8; null: the row has no tag to check
    const char* commentKey;  // the comment's name as mutagen reads it
};

const char kTitle[] = "T\xC3\xAEtle \xE6\x9D\xB1\xE4\xBA\xAC";                  // "Tîtle 東京"
const char kComment[] = "\xC3\x9Cn\xC3\xAF \xE2\x80\x93 from elsewhere";         // "Ünï – from elsewhere"

const Row kRows[] = {
    {"ogg_tags.ogg", FMT_OGG, Kind::Lossy, 44100, 2, "src.wav", 0, kTitle, "description"},
    {"ogg_chain.ogg", FMT_OGG, Kind::Chain, 44100, 2, "src.wav", 0, kTitle, "description"},
    {"flac_tags.flac", FMT_FLAC, Kind::Lossless, 44100, 2, "src.wav", 0, kTitle, "description"},
    {"flac_inverted.flac", FMT_FLAC, Kind::DamagedOrRefused, 44100, 2, "src.wav", 0, nullptr, nullptr},
    {"flac_5_damaged.flac", FMT_FLAC, Kind::Damaged, 44100, 2, "src.wav", 5, nullptr, nullptr},
    {"ape_tags.ape", FMT_APE, Kind::Lossless, 44100, 2, "src.wav", 0, kTitle, "Comment"},
    {"ape_zeroed.ape", FMT_APE, Kind::Damaged, 44100, 2, "src10.wav", 1, nullptr, nullptr},
};

// The second link of the chain: a 1 kHz tone, 2 s of mono at 11025 Hz.
constexpr int kLinkRate = 11025;
constexpr double kLinkTone = 1000.0;

std::string Sh(const std::string& cmd) {
    std::string out;
    if (mp3test::Run(cmd + " 2>&1", &out) != 0) ADD_FAILURE() << cmd << "\n" << out.substr(0, 2000);
    return out;
}

std::vector<uint8_t> WavPcm(const std::string& wav) {
    const std::vector<uint8_t> b = ReadBytes(wav);
    // sox writes a plain 44-byte header for 16-bit PCM.
    return b.size() > 44 ? std::vector<uint8_t>(b.begin() + 44, b.end()) : std::vector<uint8_t>{};
}

// ffprobe's sample count of the file's first audio stream.
INT64 ProbeSamples(const std::string& file) {
    const std::string out = RunPeer("ffprobe", "-v error -select_streams a:0 -show_entries stream=duration_ts "
                                               "-of default=nw=1:nk=1 " + Quote(file), false);
    return out.empty() ? -1 : std::stoll(out);
}

// The tag item key of the file as mutagen reads it; empty when it has none.
std::string MutagenText(const std::string& file, const std::string& key) {
    return RunPeer("python3", "-c " + Quote("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                                            "v = f.tags.get(sys.argv[2]) if f and f.tags else None\n"
                                            "sys.stdout.write('' if v is None else (v[0] if isinstance(v, list) "
                                            "else str(v)))\n") +
                                   " " + Quote(file) + " " + Quote(key),
                   false);
}

// Where in ref (interleaved 16-bit, nChannels) the frames of block lie,
// searched from nFrom to nTo; -1 when nowhere.  With bSilenceFits a silent
// frame fits anywhere (a damaged file's), and -2 says that block is all
// silence, which fits everywhere.
INT64 FindFrames(const std::vector<int16_t>& ref, const std::vector<int16_t>& block, int nChannels, INT64 nFrom,
                 INT64 nTo, bool bSilenceFits = false) {
    const size_t n = static_cast<size_t>(nChannels);
    auto silent = [&](size_t i) { return std::all_of(&block[i], &block[i] + n, [](int16_t v) { return v == 0; }); };
    if (bSilenceFits) {
        bool sound = false;
        for (size_t i = 0; i < block.size() && !sound; i += n) sound = !silent(i);
        if (!sound) return -2;
    }
    for (INT64 at = std::max<INT64>(nFrom, 0); at <= nTo; ++at) {
        const size_t base = static_cast<size_t>(at) * n;
        if (base + block.size() > ref.size()) break;
        bool fits = true;
        for (size_t i = 0; i < block.size() && fits; i += n)
            fits = std::equal(&block[i], &block[i] + n, &ref[base + i]) || (bSilenceFits && silent(i));
        if (fits) return at;
    }
    return -1;
}

int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t nFrom, size_t nTo) {
    int worst = 0;
    for (size_t i = nFrom; i < nTo && i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class PeerFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* peer : {"ffmpeg", "ffprobe", "oggenc", "flac", "python3"})
            if (Peer(peer).empty()) return;  // the test says which one is missing
        if (std::string(VR_TOOL_SOX).empty() || std::string(VR_TOOL_JMAC).empty()) return;
        const std::string sox = Quote(VR_TOOL_SOX), oggenc = Quote(Peer("oggenc")), flac = Quote(Peer("flac"));
        const std::string jmac = Quote(VR_TOOL_JMAC);
        auto at = [](const char* name) { return Quote(Scratch(name)); };
        // Two sweeps, one a channel: a stretch of them is found in one place
        // only.  No dither, so the fixtures (and where the damage falls) are
        // the same on every run.
        Sh(sox + " -D -R -n -r 44100 -c 2 -b 16 " + at("src.wav") + " synth 3 sine 200-6000 sine 6000-200 gain -3");
        Sh(sox + " -D -R -n -r 44100 -c 2 -b 16 " + at("src10.wav") + " synth 10 sine 200-6000 sine 6000-200 gain -3");
        Sh(sox + " -D -R -n -r " + std::to_string(kLinkRate) + " -c 1 -b 16 " + at("link.wav") + " synth 2 sine 1000 gain -3");

        const std::string tags = std::string(" -c ") + Quote(std::string("TITLE=") + kTitle) + " -c " +
                                 Quote(std::string("DESCRIPTION=") + kComment);
        Sh(oggenc + " -Q -q 4" + tags + " -o " + at("ogg_tags.ogg") + " " + at("src.wav"));
        Sh(oggenc + " -Q -q 2 -o " + at("ogg_link.ogg") + " " + at("link.wav"));
        std::vector<uint8_t> chain = ReadBytes(Scratch("ogg_tags.ogg"));
        const std::vector<uint8_t> link = ReadBytes(Scratch("ogg_link.ogg"));
        chain.insert(chain.end(), link.begin(), link.end());
        WriteBytes(Scratch("ogg_chain.ogg"), chain);

        const std::string flacTags = std::string(" -T ") + Quote(std::string("TITLE=") + kTitle) + " -T " +
                                     Quote(std::string("DESCRIPTION=") + kComment);
        Sh(flac + " -s -f" + flacTags + " -o " + at("flac_tags.flac") + " " + at("src.wav"));
        Sh(flac + " -s -f -o " + at("flac_plain.flac") + " " + at("src.wav"));
        // One byte in 3000 inverted, from the 3000th on.
        std::vector<uint8_t> bytes = ReadBytes(Scratch("flac_plain.flac"));
        for (size_t i = 3000; i < bytes.size(); i += 3000) bytes[i] ^= 0xFF;
        WriteBytes(Scratch("flac_inverted.flac"), bytes);
        // One byte inside each of five frames, spread over the audio.
        bytes = ReadBytes(Scratch("flac_plain.flac"));
        for (int k = 1; k <= 5; ++k) bytes[bytes.size() * static_cast<size_t>(k + 1) / 8] ^= 0x10;
        WriteBytes(Scratch("flac_5_damaged.flac"), bytes);

        Sh(jmac + " c2 " + at("src.wav") + " " + at("ape_tags.ape"));
        Sh(Quote(Peer("python3")) + " -c " +
           Quote("import sys\nfrom mutagen.apev2 import APEv2\nt = APEv2()\nt['Title'] = sys.argv[2]\n"
                 "t['Comment'] = sys.argv[3]\nt.save(sys.argv[1])\n") +
           " " + at("ape_tags.ape") + " " + Quote(kTitle) + " " + Quote(kComment));
        // A zeroed stretch inside the first of the file's two frames.
        Sh(jmac + " c2 " + at("src10.wav") + " " + at("ape_zeroed.ape"));
        bytes = ReadBytes(Scratch("ape_zeroed.ape"));
        std::fill(bytes.begin() + static_cast<long>(bytes.size() * 30 / 100),
                  bytes.begin() + static_cast<long>(bytes.size() * 33 / 100), 0);
        WriteBytes(Scratch("ape_zeroed.ape"), bytes);
    }
};

TEST_F(PeerFiles, ReadThroughTheCodecTableAsThePeersReadThem) {
    for (const char* peer : {"ffmpeg", "ffprobe", "oggenc", "flac", "python3"}) REQUIRE_PEER(peer);
    ASSERT_FALSE(std::string(VR_TOOL_SOX).empty()) << "sox is missing";
    ASSERT_FALSE(std::string(VR_TOOL_JMAC).empty()) << "jmac is missing";
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const std::string path = Scratch(r.name);
        const CodecEntry* row = FindCodec(r.format);
        ASSERT_NE(row, nullptr);
        auto dec = row->createDecoder();
        if (r.kind == Kind::DamagedOrRefused && !dec->Open(CString(Wide(path)))) {
            // (Not opened at 0 Hz and 0 channels, as it once was.)
            CFlacDecode flac;
            EXPECT_FALSE(flac.Open(Wide(path).c_str()));
            const std::string error = WideToUtf8(flac.GetError());
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find("damaged"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(dec->Open(CString(Wide(path))));
        EXPECT_EQ(dec->GetFormat(), (PcmFormat{r.rate, 16, r.channels}));
        const std::vector<uint8_t> bytes = ReadAll(*dec);
        const std::vector<int16_t> ours = AsS16(bytes);
        const INT64 frames = static_cast<INT64>(ours.size()) / r.channels;
        const std::vector<int16_t> peer = AsS16(PeerDecode(Kind::Chain == r.kind ? Scratch("ogg_tags.ogg") : path,
                                                           "s16le"));

        // The sample count and the samples.
        switch (r.kind) {
            case Kind::Lossless:
                EXPECT_EQ(frames, ProbeSamples(path));
                EXPECT_TRUE(ours == peer) << "our samples differ from ffmpeg's";
                break;
            case Kind::Lossy:
            case Kind::Chain: {
                const INT64 first = ProbeSamples(Scratch("ogg_tags.ogg"));
                INT64 expected = first;
                if (r.kind == Kind::Chain)
                    expected += ProbeSamples(Scratch("ogg_link.ogg")) * r.rate / kLinkRate;
                EXPECT_EQ(frames, expected);
                EXPECT_EQ(dec->GetDuration(false, false), expected * 1000 / r.rate);
                EXPECT_LE(MaxDifference(ours, peer, 0, static_cast<size_t>(first) * r.channels), 2)
                    << "more than rounding between ffmpeg's samples and ours";
                if (r.kind == Kind::Chain) {
                    // The later link: its tone on every channel, at its own pitch.
                    const std::vector<int16_t> tail(ours.begin() + static_cast<long>(first * r.channels), ours.end());
                    for (double f : ChannelFrequencies(tail, r.channels, r.rate)) EXPECT_NEAR(f, kLinkTone, 5.0);
                    // A seek into it: 1 s into the link, the rest of the link after it.
                    dec->SeekMs(first * 1000 / r.rate + 1000);
                    const std::vector<int16_t> rest = AsS16(ReadAll(*dec));
                    EXPECT_NEAR(static_cast<double>(rest.size()) / r.channels,
                                static_cast<double>(expected - first - r.rate), r.rate / 1000.0);
                    EXPECT_NEAR(dec->GetPosition(false, false), expected * 1000 / r.rate, 1);
                    for (double f : ChannelFrequencies(rest, r.channels, r.rate)) EXPECT_NEAR(f, kLinkTone, 5.0);
                }
                break;
            }
            case Kind::Damaged:
            case Kind::DamagedOrRefused: {
                const std::vector<uint8_t> source = WavPcm(Scratch(r.source));
                EXPECT_EQ(bytes.size(), source.size()) << "the damaged file's length is the stream's";
                EXPECT_GE(ours.size(), peer.size()) << "ffmpeg recovers more";
                EXPECT_EQ(FramesNeitherSourceNorSilence(bytes, source, 2u * r.channels), 0u);
                EXPECT_GT(FramesNeitherSourceNorSilence(bytes, std::vector<uint8_t>(), 2u * r.channels), 0u)
                    << "nothing of the sound was recovered";
                break;
            }
        }
        if (r.format == FMT_FLAC) {
            CFlacDecode flac;
            ASSERT_TRUE(flac.Open(Wide(path).c_str()));
            ReadAll(flac);
            if (r.kind == Kind::DamagedOrRefused) EXPECT_GT(flac.GetDamagedFrames(), 0);
            else EXPECT_EQ(flac.GetDamagedFrames(), r.damagedFrames);
        } else if (r.format == FMT_APE) {
            CApeDecode ape;
            ASSERT_TRUE(ape.Open(Wide(path).c_str()));
            ReadAll(ape);
            EXPECT_EQ(ape.m_nDamagedFrames, r.damagedFrames);
        }

        // A seek to 1.000 s and the range from 1 s to 2 s start at the
        // sample a decode from the start delivers then, within 1 ms; the
        // range ends at 2 s to the sample.
        // (Everything after the seek and the whole range are compared.  A
        // damaged file is compared with its source, its silent frames
        // fitting anywhere: where they lie may differ between a decode from
        // the start and one after a seek.)
        const bool damaged = r.kind == Kind::Damaged || r.kind == Kind::DamagedOrRefused;
        const std::vector<int16_t> ref = damaged ? AsS16(WavPcm(Scratch(r.source))) : ours;
        const INT64 second = r.rate, ms = r.rate / 1000;
        dec->SeekMs(1000);
        const std::vector<int16_t> rest = AsS16(ReadAll(*dec));
        ASSERT_FALSE(rest.empty()) << "nothing after the seek";
        EXPECT_NE(FindFrames(ref, rest, r.channels, second - ms, second + ms, damaged), -1) << "the seek to 1 s";
        dec->SetRange(1000, 2000);
        const std::vector<int16_t> range = AsS16(ReadAll(*dec));
        const INT64 rangeFrames = static_cast<INT64>(range.size()) / r.channels;
        const INT64 start = FindFrames(ref, range, r.channels, second - ms, second + ms, damaged);
        EXPECT_NE(start, -1) << "the range's start";
        if (start >= 0) EXPECT_EQ(start + rangeFrames, 2 * second) << "the range's end";
        else EXPECT_NEAR(static_cast<double>(rangeFrames), static_cast<double>(second), static_cast<double>(ms));

        // The tag, as mutagen reads it.
        if (r.title) {
            TagRecord tag;
            ASSERT_TRUE(dec->GetTag(&tag));
            EXPECT_EQ(tag.strTitle, Utf8ToWide(kTitle));
            EXPECT_EQ(tag.strComment, Utf8ToWide(kComment));
            if (r.kind != Kind::Chain) {
                EXPECT_EQ(MutagenText(path, "title"), kTitle);
                EXPECT_EQ(MutagenText(path, r.commentKey), kComment);
                ASSERT_TRUE(row->readTag(CString(Wide(path)), &tag));
                EXPECT_EQ(tag.strTitle, Utf8ToWide(kTitle));
                EXPECT_EQ(tag.strComment, Utf8ToWide(kComment));
            }
        }
        EXPECT_TRUE(dec->Close());
    }
}

// A file whose stream information is damaged is refused with the file's
// name and the reason, not opened at 0 Hz.
TEST_F(PeerFiles, FlacWithDamagedStreamInformationIsRefusedSayingWhy) {
    REQUIRE_PEER("flac");
    std::vector<uint8_t> bytes = ReadBytes(Scratch("flac_plain.flac"));
    ASSERT_GT(bytes.size(), 30u);
    // STREAMINFO's body starts at 8: the rate is the top 20 bits from 18.
    bytes[18] = bytes[19] = 0;
    bytes[20] &= 0x0F;
    const std::string path = Scratch("flac_no_rate.flac");
    WriteBytes(path, bytes);
    CFlacDecode dec;
    EXPECT_FALSE(dec.Open(Wide(path).c_str()));
    EXPECT_FALSE(dec.IsOpen());
    const std::string error = WideToUtf8(dec.GetError());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("stream information"), std::string::npos) << error;
    ASSERT_TRUE(dec.Open(Wide(Scratch("flac_plain.flac")).c_str()));
    EXPECT_TRUE(dec.GetError().IsEmpty());
}

// The write side: a file each format's encoder made, tagged through the
// codec table in Latin and non-Latin text, reads back the same strings in
// mutagen and ffprobe.
TEST_F(PeerFiles, TagsWeWriteReadTheSameInMutagenAndFfprobe) {
    REQUIRE_PEER("ffprobe");
    REQUIRE_PEER("python3");
    struct Field {
        std::wstring TagRecord::*field;
        const char* value;                            // UTF-8
        const char *oggKey, *flacKey, *apeKey;        // as mutagen and ffprobe name them
    };
    const Field fields[] = {
        {&TagRecord::strTitle, kTitle, "title", "title", "title"},
        {&TagRecord::strArtist, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x80\x93 Art", "artist", "artist", "artist"},
        {&TagRecord::strAlbum, "Plain Latin", "album", "album", "album"},
        {&TagRecord::strComment, kComment, "comment", "description", "comment"},
        {&TagRecord::strGenre, "\xD0\x96\xD0\xB0\xD0\xB7", "genre", "genre", "genre"},  // "Жаз"
        {&TagRecord::strYear, "2026", "date", "date", "year"},
        {&TagRecord::strTrack, "7", "tracknumber", "tracknumber", "track"},
        {&TagRecord::strComposer, "\xE4\xBD\x9C\xE6\x9B\xB2", "composer", "composer", "composer"},  // "作曲"
    };
    TagRecord tag;
    for (const Field& f : fields) tag.*f.field = Utf8ToWide(f.value);
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 0.5);
    for (int format : {FMT_OGG, FMT_FLAC, FMT_APE}) {
        const CodecEntry* row = FindCodec(format);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(WideToUtf8(row->pszName));
        const std::string path = Scratch(std::string("written.") + (format == FMT_OGG    ? "ogg"
                                                                    : format == FMT_FLAC ? "flac"
                                                                                         : "ape"));
        auto enc = row->createEncoder();
        ASSERT_TRUE(enc->Open(CString(Wide(path)), EncoderSettings{}, TagRecord{}));
        ASSERT_TRUE(enc->Write(pcm.data(), static_cast<UINT>(pcm.size())));
        ASSERT_TRUE(enc->Close());
        ASSERT_TRUE(row->writeTag(CString(Wide(path)), tag, TagWriteOptions{}));

        const std::string probe = RunPeer("ffprobe", "-v error -show_entries format_tags:stream_tags "
                                                     "-of default=nw=1 " + Quote(path), false);
        for (const Field& f : fields) {
            const char* key = format == FMT_OGG ? f.oggKey : format == FMT_FLAC ? f.flacKey : f.apeKey;
            SCOPED_TRACE(key);
            EXPECT_EQ(MutagenText(path, key), f.value);
            // ffprobe: a line TAG:key=value, the key in any case, under
            // FFmpeg's own names for two of the Vorbis comments.
            const std::string name = key == std::string("tracknumber")   ? "track"
                                     : key == std::string("description") ? "comment"
                                                                         : key;
            std::string line;
            for (size_t at = 0; at < probe.size();) {
                const size_t end = std::min(probe.find('\n', at), probe.size());
                const std::string l = probe.substr(at, end - at);
                if (l.size() > 4 + name.size() && strncasecmp(l.c_str() + 4, name.c_str(), name.size()) == 0 &&
                    l[4 + name.size()] == '=')
                    line = l.substr(5 + name.size());
                at = end + 1;
            }
            EXPECT_EQ(line, f.value) << probe;
        }
    }
}

}  // namespace
