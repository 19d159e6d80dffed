// COggEncode and COggDecode against ffmpeg, ffprobe, oggenc and oggdec.
#include <gtest/gtest.h>

#include "codecs/ogg/OggDecode.h"
#include "codecs/ogg/OggEncode.h"
#include "codecs/registry/FormatRegistry.h"
#include "tests/oggflac/OggFlacTestUtil.h"

using namespace oftest;

namespace {

// Encodes seconds of per-channel tones (16 bits) with one method.
bool EncodeTones(const std::string& path, int rate, int channels, int mode, double seconds = 2.0,
                 int nominal = 128, float quality = 0.4f) {
    // The title is set so that each encoded file carries a comment header with at least one field.
    COggEncode enc;
    enc.m_tag.strTitle = L"tones";
    if (!enc.Open(Wide(path).c_str(), rate, 16, channels, mode, 0, nominal, 0, quality)) return false;
    const std::vector<uint8_t> pcm = Tones(rate, channels, 16, seconds);
    // In uneven pieces, as the capture thread delivers them.
    size_t at = 0, piece = 7777 * 2 * channels;
    bool ok = true;
    while (at < pcm.size()) {
        size_t n = std::min(piece, pcm.size() - at);
        // WritePcm is called first, so every piece is written even after one fails, and any
        // failure still clears ok.
        ok = enc.WritePcm(pcm.data() + at, static_cast<UINT>(n)) && ok;
        at += n;
        piece = piece * 3 / 2;
    }
    // Close runs even after a failed write, and its result is combined with the writes.
    return enc.Close() && ok;
}

TEST(OggEncode, FilesDecodeInThePeersWithEveryToneOnItsChannel) {
    REQUIRE_PEER("ffmpeg");
    REQUIRE_PEER("ffprobe");
    REQUIRE_PEER("oggdec");
    struct Case {
        int mode, rate, channels;
    } cases[] = {
        {COggEncode::MODE_QUALITY, 44100, 2}, {COggEncode::MODE_CBR, 8000, 1},      {COggEncode::MODE_MANAGED, 48000, 2},
        {COggEncode::MODE_QUALITY, 22050, 6}, {COggEncode::MODE_QUALITY, 11025, 3}, {COggEncode::MODE_CBR, 16000, 4},
        {COggEncode::MODE_MANAGED, 32000, 2}, {COggEncode::MODE_QUALITY, 32000, 5}, {COggEncode::MODE_QUALITY, 48000, 6}, {COggEncode::MODE_CBR, 24000, 2},
        // A rate the bit-rate modes have no set-up for keeps its label in the quality mode.
        {COggEncode::MODE_QUALITY, 96000, 2},
    };
    for (const Case& c : cases) {
        const std::string name = "enc_m" + std::to_string(c.mode) + "_" + std::to_string(c.rate) + "_" +
                                 std::to_string(c.channels) + ".ogg";
        SCOPED_TRACE(name);
        const std::string path = Scratch(name);
        ASSERT_TRUE(EncodeTones(path, c.rate, c.channels, c.mode));

        auto probe = Probe(path);
        EXPECT_EQ(probe["codec_name"], "vorbis");
        EXPECT_EQ(probe["sample_rate"], std::to_string(c.rate));
        EXPECT_EQ(probe["channels"], std::to_string(c.channels));
        // The stream must last 2 s to within 10 ms.
        EXPECT_NEAR(std::stod(probe["duration"]), 2.0, 0.01);

        // ffmpeg puts the channels in the WAVE order, as our input was.
        const std::vector<int16_t> pcm = AsS16(PeerDecode(path, "s16le"));
        // (ffmpeg leaves a little of the last block untrimmed at some rates;
        // oggdec below counts exactly.)
        EXPECT_NEAR(static_cast<double>(pcm.size()) / c.channels, 2.0 * c.rate, 512);
        const std::vector<double> f = ChannelFrequencies(pcm, c.channels, c.rate);
        // Each channel plays its own tone, so a frequency within 3 Hz of ToneFreq also proves the
        // channel order was kept.
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_NEAR(f[ch], ToneFreq(ch, c.channels), 3.0) << "channel " << ch;

        // -b 16 -e 0 -s 1 asks for signed 16-bit little-endian raw samples. The size must be
        // exact: for 44100 Hz stereo, 2 × 44100 × 2 × 2 = 352800 bytes.
        const std::string raw = RunPeer("oggdec", "-Q -R -b 16 -e 0 -s 1 -o - " + Quote(path), false);
        EXPECT_EQ(raw.size(), static_cast<size_t>(2 * c.rate) * c.channels * 2);
    }
}

TEST(OggEncode, BitRatesAreBroughtIntoTheLibrarysRange) {
    struct Case {
        int rate, channels;
        bool cbr;
        int min, nominal, max;
        int wantMin, wantNominal, wantMax;
    } cases[] = {
        {44100, 2, true, 0, 500, 0, 0, 128, 0},
        {11025, 1, true, 0, 10, 0, 0, 24, 0},
        {44100, 2, false, 200, 100, 150, 100, 150, 200},
        {8000, 1, false, 1, 20, 999, 8, 20, 40},
        {96000, 2, false, 1, 2, 3, 1, 2, 3},  // no table: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch nominal " << c.nominal);
        int mn = c.min, nom = c.nominal, mx = c.max;
        COggEncode::ClampBitrates(c.rate, c.channels, c.cbr, &mn, &nom, &mx);
        EXPECT_EQ(mn, c.wantMin);
        EXPECT_EQ(nom, c.wantNominal);
        EXPECT_EQ(mx, c.wantMax);
    }
}

TEST(OggEncode, RefusesWhatItCannotWriteAndReportsFailedWrites) {
    const std::wstring path = Wide(Scratch("refused.ogg"));
    COggEncode enc;
    // Mode 4 is outside the known modes, and 12-bit samples are refused. The empty path and the
    // missing folder below fail as well.
    EXPECT_FALSE(enc.Open(path.c_str(), 44100, 16, 2, 4, 0, 128, 0, 0.4f)) << "unknown mode";
    EXPECT_FALSE(enc.Open(path.c_str(), 44100, 12, 2, 1, 0, 128, 0, 0.4f)) << "12-bit samples";
    EXPECT_FALSE(enc.Open(L"", 44100, 16, 2, 1, 0, 128, 0, 0.4f));
    EXPECT_FALSE(enc.Open(Wide(Scratch("no/such/folder/x.ogg")).c_str(), 44100, 16, 2, 1, 0, 128, 0, 0.4f));
    EXPECT_FALSE(enc.IsOpen());

    // A device that takes nothing: the failure shows at Open, a write or Close.
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 3.0);
    // /dev/full takes opens but rejects writes, so the failure must surface at Open, at WritePcm
    // or at Close. Close runs either way.
    bool ok = enc.Open(L"/dev/full", 44100, 16, 2, 1, 0, 128, 0, 0.4f);
    ok = ok && enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size()));
    ok = enc.Close() && ok;
    EXPECT_FALSE(ok);
}

TEST(OggEncode, TheRateAllowsForTheMode) {
    EXPECT_EQ(COggEncode::EncoderRate(96000, 2, COggEncode::MODE_QUALITY, 0, 128, 0, 0.4f), 96000);
    EXPECT_EQ(COggEncode::EncoderRate(22050, 2, COggEncode::MODE_CBR, 0, 64, 0, 0.4f), 22050);
    // Rates with no set-up for the managed modes are recorded at 44100 Hz.
    EXPECT_EQ(COggEncode::EncoderRate(7000, 2, COggEncode::MODE_CBR, 0, 64, 0, 0.4f), 44100);
}

TEST(OggEncode, SampleSizesFromEightToThirtyTwoBits) {
    REQUIRE_PEER("ffmpeg");
    for (int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string path = Scratch("bits" + std::to_string(bits) + ".ogg");
        COggEncode enc;
        ASSERT_TRUE(enc.Open(Wide(path).c_str(), 44100, bits, 2, 1, 0, 0, 0, 0.4f));
        // The 8-bit input is unsigned around 128; the 24- and 32-bit inputs are signed. All of
        // them must decode to the same tones.
        const std::vector<uint8_t> pcm = Tones(44100, 2, bits, 1.0);
        EXPECT_TRUE(enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
        EXPECT_TRUE(enc.Close());
        const std::vector<int16_t> out = AsS16(PeerDecode(path, "s16le"));
        const std::vector<double> f = ChannelFrequencies(out, 2, 44100);
        EXPECT_NEAR(f[0], 220, 2);
        EXPECT_NEAR(f[1], 330, 2);
        // Over 0.25 s to 0.75 s, a half-scale sine has an RMS of 0.5 × 32767 / √2, about 11585. A
        // tolerance of 1500 shows the sample size was scaled correctly.
        EXPECT_NEAR(Rms(Channel(out, 2, 0, 11025, 33075)), 0.5 * 32767 / std::sqrt(2.0), 1500);
    }
}

// ---------------------------------------------------------------------
// Decoder

struct PeerFile {
    const char* name;
    std::string make;  // shell command; $IN is a WAV, $OUT the file
    int rate, channels;
};

class OggDecode : public testing::Test {
protected:
    // Runs once for the suite. It writes three 3-second sources and encodes four peer files, two
    // of them six-channel. A failed command is reported but does not stop the setup, and each test
    // then checks its own peers.
    static void SetUpTestSuite() {
        const std::string oggenc = Quote(Peer("oggenc")), ffmpeg = Quote(Peer("ffmpeg"));
        WriteWav(Scratch("src_44_2.wav"), Tones(44100, 2, 16, 3.0), 44100, 2, 16);
        WriteWav(Scratch("src_22_1.wav"), Tones(22050, 1, 16, 3.0), 22050, 1, 16);
        WriteWav(Scratch("src_48_6.wav"), Tones(48000, 6, 16, 3.0), 48000, 6, 16);
        const std::pair<std::string, std::string> makes[] = {
            {"oggenc_44_2.ogg", oggenc + " -Q -q 4 -o $OUT " + Quote(Scratch("src_44_2.wav"))},
            {"oggenc_22_1.ogg", oggenc + " -Q -b 64 -o $OUT " + Quote(Scratch("src_22_1.wav"))},
            {"oggenc_48_6.ogg", oggenc + " -Q -q 3 -o $OUT " + Quote(Scratch("src_48_6.wav"))},
            {"ffmpeg_48_6.ogg", ffmpeg + " -v error -y -i " + Quote(Scratch("src_48_6.wav")) + " -c:a libvorbis $OUT"},
        };
        for (const auto& [name, cmd] : makes) {
            std::string c = cmd;
            // Replaces the $OUT placeholder with the quoted path of the output file.
            c.replace(c.find("$OUT"), 4, Quote(Scratch(name)));
            std::string out;
            if (mp3test::Run(c + " 2>&1", &out) != 0) ADD_FAILURE() << c << "\n" << out;
        }
    }
};

TEST_F(OggDecode, PeerFilesDecodeAsTheyDoInFfmpeg) {
    REQUIRE_PEER("oggenc");
    REQUIRE_PEER("ffmpeg");
    const PeerFile files[] = {
        {"oggenc_44_2.ogg", "", 44100, 2},
        {"oggenc_22_1.ogg", "", 22050, 1},
        {"oggenc_48_6.ogg", "", 48000, 6},
        {"ffmpeg_48_6.ogg", "", 48000, 6},
    };
    for (const PeerFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Scratch(f.name);
        COggDecode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        EXPECT_TRUE(dec.IsOpen());
        EXPECT_EQ(dec.GetSampleRate(), f.rate);
        EXPECT_EQ(dec.GetChannels(), f.channels);
        // Each peer file lasts 3000 in milliseconds, and 3 with the first flag set.
        EXPECT_EQ(dec.GetDuration(false, false), 3000);
        EXPECT_EQ(dec.GetDuration(true, false), 3);

        const std::vector<int16_t> ours = AsS16(ReadAll(dec));
        const std::vector<int16_t> peer = AsS16(PeerDecode(path, "s16le"));
        // ffmpeg may leave some of the last block untrimmed.
        ASSERT_EQ(ours.size(), static_cast<size_t>(3 * f.rate * f.channels));
        ASSERT_GE(peer.size(), ours.size());
        const Alignment a = Align(peer, ours, f.channels, 2);
        // A lag of zero means our samples start where ffmpeg's do.
        EXPECT_EQ(a.lag, 0);
        EXPECT_LT(a.maxDiff, 4) << "ffmpeg's decoder rounds a little differently, nothing more";
        // The sources' tones, channel by channel in the WAVE order.
        const std::vector<double> freq = ChannelFrequencies(ours, f.channels, f.rate);
        for (int c = 0; c < f.channels; ++c) EXPECT_NEAR(freq[c], ToneFreq(c, f.channels), 2.0) << "channel " << c;
        EXPECT_EQ(dec.GetPosition(false, false), 3000);
        EXPECT_TRUE(dec.Close());
        EXPECT_FALSE(dec.IsOpen());
    }
}

TEST_F(OggDecode, RangeAndSeekLandWhereAsked) {
    REQUIRE_PEER("oggenc");
    const std::string path = Scratch("oggenc_44_2.ogg");
    COggDecode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    const std::vector<int16_t> whole = AsS16(ReadAll(dec));

    // A range of one second from 1.0 s.
    dec.SetRange(1000, 2000);
    EXPECT_EQ(dec.GetDuration(false, true), 1000);
    EXPECT_EQ(dec.GetDuration(true, true), 1);
    const std::vector<int16_t> range = AsS16(ReadAll(dec));
    ASSERT_EQ(range.size(), 44100u * 2);
    EXPECT_TRUE(std::equal(range.begin(), range.end(), whole.begin() + 44100 * 2));
    // After the range has been read, the position is 1000, counted from the range's start.
    EXPECT_EQ(dec.GetPosition(false, true), 1000);

    // Half of the range: 1.5 s; a seek in ms: 2.5 s, past the range's end.
    dec.Seek(1, 2, true);
    std::vector<uint8_t> buf(4000);
    ASSERT_EQ(dec.ReadPcm(buf.data(), 4000), 4000u);
    // Halfway through the range is 1.5 s, which is frame 66150. The 4000 bytes read are 1000
    // stereo frames starting there.
    EXPECT_EQ(0, std::memcmp(buf.data(), &whole[static_cast<size_t>(66150) * 2], 4000));
    // SeekMs returns the target frame, 2500 × 44100 / 1000 = 110250. That lies past the range's
    // 2000 ms end, so the next read yields nothing.
    EXPECT_EQ(dec.SeekMs(2500), 2500 * 44100 / 1000);
    EXPECT_EQ(dec.ReadPcm(buf.data(), 4000), 0u) << "past the range's end";

    // The next file plays whole: the range and the seek are gone.
    dec.Seek(1, 2, false);
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    EXPECT_EQ(dec.GetDuration(false, true), 3000);
    EXPECT_EQ(AsS16(ReadAll(dec)), whole);
}

TEST_F(OggDecode, ChannelMapsPutTheVorbisOrderIntoTheWaveOrder) {
    // Decoded channel j lands at map[j]; the encoder's map undoes it.
    const std::vector<std::vector<int>> want = {{}, {}, {0, 2, 1}, {}, {0, 2, 1, 3, 4}, {0, 2, 1, 4, 5, 3},
                                                {0, 2, 1, 5, 6, 4, 3}, {0, 2, 1, 6, 7, 4, 5, 3}};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const std::vector<int> dec = COggDecode::CreateChannelMap(n);
        const std::vector<int> enc = COggEncode::CreateChannelMap(n);
        EXPECT_EQ(dec, want[n - 1]);
        ASSERT_EQ(dec.size(), enc.size());
        // The decoder's map must invert the encoder's, so encoding and then decoding restores the
        // WAVE order.
        for (size_t j = 0; j < enc.size(); ++j) EXPECT_EQ(dec[enc[j]], static_cast<int>(j));
    }
}

// Chained files whose short link (2 s of 8 kHz mono, under 8 KB) stands
// first, in the middle or last, read through the codec table as the player
// and the converter read them: every link whole and in its place, in the
// first link's format.  A link of that format gives oggdec's samples; one
// of another format its own tone for its own length.
TEST_F(OggDecode, ChainsPlayEveryLinkWhereverAShortOneStands) {
    REQUIRE_PEER("oggenc");
    REQUIRE_PEER("oggdec");
    struct Link {
        const char* name;
        int rate, channels;
        double tone;
    };
    // The links differ in rate, channel count and tone. Every channel of a link carries the same
    // tone, so a link is recognized by frequency alone.
    const Link kShort{"short", 8000, 1, 440}, kLong1{"long1", 44100, 2, 1000}, kLong2{"long2", 44100, 2, 660};
    // Each link once, with a serial number of its own: oggdec's samples of it.
    std::map<std::string, std::vector<int16_t>> alone;
    int serial = 1;
    for (const Link& l : {kShort, kLong1, kLong2}) {
        const std::string wav = Scratch(std::string("link_") + l.name + ".wav");
        const std::string ogg = Scratch(std::string("link_") + l.name + ".ogg");
        WriteWav(wav, Tones(l.rate, l.channels, 16, 2.0, std::vector<double>(l.channels, l.tone)), l.rate, l.channels, 16);
        // Each link gets its own serial number, so concatenated links remain separate logical
        // streams.
        RunPeer("oggenc", "-Q -s " + std::to_string(serial++) + " -o " + Quote(ogg) + " " + Quote(wav));
        const std::string raw = Scratch(std::string("link_") + l.name + ".raw");
        RunPeer("oggdec", "-Q -R -o " + Quote(raw) + " " + Quote(ogg));
        alone[l.name] = AsS16(ReadBytes(raw));
        ASSERT_EQ(alone[l.name].size(), static_cast<size_t>(2 * l.rate * l.channels));
    }
    // The short link must stay under 8 KB.
    ASSERT_LT(ReadBytes(Scratch("link_short.ogg")).size(), 8192u);

    // The short link stands first, in the middle and last.
    const std::vector<std::vector<Link>> chains = {{kShort, kLong1}, {kLong1, kShort, kLong2}, {kLong1, kShort}};
    for (const std::vector<Link>& chain : chains) {
        std::string name = "chain";
        std::vector<uint8_t> bytes;
        for (const Link& l : chain) {
            name += std::string("_") + l.name;
            const std::vector<uint8_t> b = ReadBytes(Scratch(std::string("link_") + l.name + ".ogg"));
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        SCOPED_TRACE(name);
        const std::string path = Scratch(name + ".ogg");
        WriteBytes(path, bytes);

        // The decoder is taken from the codec table, the same route the player and the converter
        // use.
        auto dec = FindCodec(FMT_OGG)->createDecoder();
        ASSERT_TRUE(dec->Open(CString(Wide(path))));
        const int rate = chain[0].rate, channels = chain[0].channels;
        // The whole chain is delivered in the first link's rate, bit depth and channel count.
        EXPECT_EQ(dec->GetFormat(), (PcmFormat{rate, 16, channels}));
        EXPECT_EQ(dec->GetDuration(false, false), 2000 * static_cast<INT64>(chain.size()));
        const std::vector<int16_t> ours = AsS16(ReadAll(*dec));
        size_t at = 0;  // frames of the links before
        for (const Link& l : chain) {
            SCOPED_TRACE(l.name);
            // Every link lasts 2 s in the output rate, so a short 8 kHz link inside a 44.1 kHz
            // chain fills 88200 frames.
            const size_t frames = static_cast<size_t>(2 * rate);
            ASSERT_GE(ours.size(), (at + frames) * channels);
            const std::vector<int16_t> part(ours.begin() + static_cast<long>(at * channels),
                                            ours.begin() + static_cast<long>((at + frames) * channels));
            if (l.rate == rate && l.channels == channels) {
                // A link already in the chain's format must match oggdec's samples within 1 at
                // zero lag.
                EXPECT_LE(MaxDiffAt(part, alone[l.name], 0, channels), 1) << "not oggdec's samples";
            } else {
                // A link in another format is converted, so only its tone is checked, within 5 Hz
                // on every channel.
                for (double f : ChannelFrequencies(part, channels, rate)) EXPECT_NEAR(f, l.tone, 5.0);
            }
            at += frames;
        }
        // No samples may follow the last link.
        EXPECT_EQ(ours.size(), at * channels);
        EXPECT_EQ(dec->GetPosition(false, false), dec->GetDuration(false, false));
        EXPECT_TRUE(dec->Close());
    }
}

TEST_F(OggDecode, FilesThatAreNoVorbisDoNotOpen) {
    const std::string text = Scratch("not.ogg");
    WriteBytes(text, std::vector<uint8_t>(10000, 'x'));
    COggDecode dec;
    // The same decoder object tries three inputs that are not Vorbis: 10000 bytes of text, a
    // missing file and a WAV. After each failed Open, reads return nothing and the position stays
    // 0.
    for (const std::string& p : {text, Scratch("missing.ogg"), Scratch("src_44_2.wav")}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(dec.Open(Wide(p).c_str()));
        EXPECT_FALSE(dec.IsOpen());
        EXPECT_EQ(dec.ReadPcm(std::vector<uint8_t>(64).data(), 64), 0u);
        EXPECT_EQ(dec.GetPosition(false, false), 0);
    }
}

}  // namespace
