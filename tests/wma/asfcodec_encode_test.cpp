// The codec library's catalogue and encoder, checked by ffprobe, ffmpeg
// and mutagen.
#include "tests/wma/AsfLib.h"

using namespace wmatest;

namespace {

// Each test gets its own library object for version 11, started in SetUp and stopped in TearDown.
class AsfEncode : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("VELTRISCO_WMFVER");
        ASSERT_EQ(lib.InitWMDLL(), 1);
    }
    void TearDown() override { lib.UnInitWMDLL(); }

    // Encodes pcm at the format and returns the file's path.
    std::string Encode(const std::string& name, const WMACODECINFO& f, const std::vector<unsigned char>& pcm,
                       const WmaTagStruct* tags = nullptr) {
        std::string path = Scratch(name);
        // Looking the format up from its own catalogue fields must give back the catalogue's
        // index, so the lookup and the listing agree.
        int idx = lib.EncodeGetFormatIndex(f.nSampleRate, 16, f.nChannels, f.nBitrate, 0, f.nCodecIdx);
        EXPECT_EQ(idx, f.nFormatIdx);
        EXPECT_EQ(lib.EncodeOpenFile(Wide(path).c_str(), f.nSampleRate, 16, f.nChannels, f.nCodecIdx, idx, 0, tags), 1);
        // In uneven pieces, as a capture thread delivers them.
        size_t at = 0, piece = 4 * 1000 + 4;
        // Pieces of 4004 bytes are 1001 stereo frames; the loop ends with one shorter piece
        // holding what remains.
        while (at < pcm.size()) {
            size_t n = std::min(piece, pcm.size() - at);
            EXPECT_EQ(lib.EncodeWrite(pcm.data() + at, static_cast<int>(n)), 1);
            at += n;
        }
        EXPECT_EQ(lib.EncodeCloseFile(), 1);
        return path;
    }

    AsfLib lib{11};
};

TEST_F(AsfEncode, CatalogueListsWhatTheEncoderWrites) {
    std::vector<WMACODECINFO> cat = lib.Catalogue();
    ASSERT_FALSE(cat.empty());
    bool has44Stereo128 = false, hasMono = false;
    for (const WMACODECINFO& c : cat) {
        EXPECT_EQ(c.bVBR, 0);
        EXPECT_EQ(c.nCodecType, WMA_CODECTYPE_STANDARD);
        EXPECT_EQ(c.nVersion, 919);  // "9.2" x 100, truncated
        EXPECT_GE(c.nBitrate, 24);
        // Only one format needs these values for each flag to become true; they check that the
        // common 44.1 kHz stereo 128 kbit/s format and some mono format exist.
        has44Stereo128 |= c.nSampleRate == 44100 && c.nChannels == 2 && c.nBitrate == 128;
        hasMono |= c.nChannels == 1;
    }
    EXPECT_TRUE(has44Stereo128);
    EXPECT_TRUE(hasMono);

    // One codec, listed for the VBR pass (no formats) and the CBR pass.
    std::vector<WMCodecIdxInfo> codecs;
    WMCodecIdxInfo ci{};
    // TRUE restarts the cursor and FALSE advances it; the loop ends on the first call that returns
    // 0.
    for (BOOL first = TRUE; lib.GetCodecIdxData(&ci, first); first = FALSE) codecs.push_back(ci);
    ASSERT_EQ(codecs.size(), 2u);
    EXPECT_EQ(codecs[0].bVBR, 1);
    EXPECT_EQ(codecs[0].nFormatCount, 0);
    EXPECT_EQ(codecs[1].bVBR, 0);
    // The CBR entry's format count must equal the number of catalogue records Catalogue returned.
    EXPECT_EQ(codecs[1].nFormatCount, static_cast<int>(cat.size()));

    // The cursor: past the end stays at the end; without a record nothing.
    EXPECT_EQ(lib.GetCodecIdxData(&ci, FALSE), 0);
    EXPECT_EQ(lib.GetCodecIdxData(&ci, FALSE), 0);
    // A null record yields 0 even with a restart.
    EXPECT_EQ(lib.GetCodecData(nullptr, TRUE), 0);

    EXPECT_EQ(lib.EncodeGetCodecType(0), WMA_CODECTYPE_STANDARD);
    // Indices out of range answer differently: 1 gives -1, while 128 and -1 give 1, the value an
    // uninitialised library gives for index 0.
    EXPECT_EQ(lib.EncodeGetCodecType(1), -1);
    EXPECT_EQ(lib.EncodeGetCodecType(128), 1);
    EXPECT_EQ(lib.EncodeGetCodecType(-1), 1);
    EXPECT_EQ(lib.EncodeGetFormatIndex(44100, 16, 2, 128, 1, 0), -1);  // no VBR format
    // 127 kbit/s is not in the catalogue, and this lookup does not snap to a neighbour; it
    // refuses.
    EXPECT_EQ(lib.EncodeGetFormatIndex(44100, 16, 2, 127, 0, 0), -1);

    // Two calls: with null it returns the length, and with a buffer of that many characters it
    // fills it and returns the same length.
    int len = lib.GetCodecsString(nullptr);
    std::vector<wchar_t> text(static_cast<size_t>(len));
    wchar_t* p = text.data();
    EXPECT_EQ(lib.GetCodecsString(&p), len);
    EXPECT_NE(std::wstring(text.data()).find(L"Windows Media Audio 9.2"), std::wstring::npos);
}

TEST_F(AsfEncode, EveryFormatDecodesInFfmpegWithItsRateChannelsBitRateAndLength) {
    for (const WMACODECINFO& f : lib.Catalogue()) {
        SCOPED_TRACE(testing::Message() << f.nSampleRate << " Hz " << f.nChannels << " ch " << f.nBitrate << " kbit/s");
        const double seconds = 1.3;
        std::string path = Encode("fmt.wma", f, Tone(f.nSampleRate, f.nChannels, seconds, 440));
        auto p = Probe(path);
        EXPECT_EQ(p["codec_name"], "wmav2");
        EXPECT_EQ(std::stoi(p["sample_rate"]), f.nSampleRate);
        EXPECT_EQ(std::stoi(p["channels"]), f.nChannels);
        EXPECT_EQ(std::stoi(p["bit_rate"]), f.nBitrate * 1000);
        // The header gives the input's length to the millisecond.
        double exact = static_cast<int>(f.nSampleRate * seconds) / static_cast<double>(f.nSampleRate);
        EXPECT_NEAR(std::stod(p["duration"]), exact, 0.0011);
        // ffmpeg decodes at least all of it (the last frame is padded).
        std::vector<unsigned char> pcm = FfmpegPcm(path);
        double got = static_cast<double>(pcm.size()) / (2.0 * f.nChannels * f.nSampleRate);
        EXPECT_GE(got, seconds);
        // Decoding may run up to two 2048-sample frames long, about 0.093 s at 44100 Hz.
        EXPECT_LE(got, seconds + 2 * 2048.0 / f.nSampleRate);
    }
}

TEST_F(AsfEncode, ToneKeepsItsFrequencyAndTheFileItsLength) {
    // Encode reads only the rate, channels, bit rate, codec index and format index from this
    // record.
    WMACODECINFO f{0, lib.EncodeGetFormatIndex(44100, 16, 2, 128, 0, 0), 44100, 16, 2, 128, 0, 1, 919};
    std::string path = Encode("tone.wma", f, Tone(44100, 2, 3.0, 1000));
    std::vector<unsigned char> pcm = FfmpegPcm(path);
    EXPECT_NEAR(Frequency(pcm, 44100, 2), 1000.0, 2.0);
    // 3 s of 16-bit stereo at 44100 Hz is 529,200 bytes.
    EXPECT_GE(pcm.size(), 3u * 44100 * 4);  // nothing of the 3 s lost

    WmaFileInfo info{};
    // The 'x' makes the check below prove that GetFileInfo overwrote the type.
    info.szType[0] = L'x';
    ASSERT_EQ(lib.GetFileInfo(Wide(path).c_str(), &info, nullptr), 1);
    EXPECT_EQ(info.nSampleRate, 44100);
    EXPECT_EQ(info.nChannels, 2);
    EXPECT_EQ(info.nBitsPerSample, 16);
    EXPECT_EQ(info.nBitrate, 128);
    // Duration is in milliseconds: 3 s gives 3000.
    EXPECT_EQ(info.llDuration, 3000);
    EXPECT_EQ(std::wstring(info.szType), L"WMA");
}

TEST_F(AsfEncode, TagsReachFfprobeAndMutagenWithTheirNamesAndTypes) {
    TagTexts t;
    // Non-ASCII values check that text reaches the file as Unicode intact; each of the 13 slots
    // gets a distinct value.
    const wchar_t* values[13] = {L"Tïtle ✓", L"Ärtist", L"Album 日本", L"2024", L"Rock", L"A comment",
                                 L"7", L"Composer", L"Orig", L"(c) me", L"http://x.example", L"Enc", L"La la"};
    for (int i = 0; i < 13; ++i) t.slots[i] = values[i];
    WmaTagStruct rec = t.Record();
    WMACODECINFO f{0, lib.EncodeGetFormatIndex(44100, 16, 2, 128, 0, 0), 44100, 16, 2, 128, 0, 1, 919};
    std::string path = Encode("tags.wma", f, Tone(44100, 2, 0.5, 440), &rec);

    auto p = Probe(path);
    EXPECT_EQ(p["TAG:title"], "Tïtle ✓");
    EXPECT_EQ(p["TAG:artist"], "Ärtist");
    EXPECT_EQ(p["TAG:album"], "Album 日本");
    EXPECT_EQ(p["TAG:genre"], "Rock");

    // mutagen prints each attribute as name|type|value in sorted name order, so the whole output
    // can be compared with one string.
    std::string out = MustRun(std::string(VR_PYTHON3) + " -c " +
                              Quote("import sys, mutagen.asf\n"
                                    "f = mutagen.asf.ASF(sys.argv[1])\n"
                                    "for k in sorted(f.tags.keys()):\n"
                                    "    for v in f.tags[k]:\n"
                                    "        print(k, type(v).__name__, str(v), sep='|')\n") +
                              " " + Quote(path));
    // The genre appears under both WM/Genre and WM/GenreID, and every value, the year and track
    // number included, is written as a Unicode string.
    const char* expected[] = {
        "Author|ASFUnicodeAttribute|Ärtist",         "Copyright|ASFUnicodeAttribute|(c) me",
        "CopyrightURL|ASFUnicodeAttribute|http://x.example", "Description|ASFUnicodeAttribute|A comment",
        "Title|ASFUnicodeAttribute|Tïtle ✓",          "WM/AlbumTitle|ASFUnicodeAttribute|Album 日本",
        "WM/Composer|ASFUnicodeAttribute|Composer",   "WM/EncodedBy|ASFUnicodeAttribute|Enc",
        "WM/Genre|ASFUnicodeAttribute|Rock",          "WM/GenreID|ASFUnicodeAttribute|Rock",
        "WM/Lyrics|ASFUnicodeAttribute|La la",
        "WM/OriginalArtist|ASFUnicodeAttribute|Orig", "WM/TrackNumber|ASFUnicodeAttribute|7",
        "WM/Year|ASFUnicodeAttribute|2024",
    };
    std::string want;
    for (const char* e : expected) want += std::string(e) + "\n";
    EXPECT_EQ(out, want);
}

TEST_F(AsfEncode, RefusesWhatCannotBeWritten) {
    int idx = lib.EncodeGetFormatIndex(44100, 16, 2, 128, 0, 0);
    std::string path = Scratch("refused.wma");
    struct Case {
        const char* what;
        std::wstring path;
        int rate, bits, channels, codec, format;
    } cases[] = {
        {"empty path", L"", 44100, 16, 2, 0, idx},
        {"rate 0", Wide(path), 0, 16, 2, 0, idx},
        {"no channels", Wide(path), 44100, 16, 0, 0, idx},
        {"unknown codec", Wide(path), 44100, 16, 2, 5, idx},
        {"unknown format", Wide(path), 44100, 16, 2, 0, 9999},
        {"no such folder", Wide(Scratch("none/x.wma")), 44100, 16, 2, 0, idx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib.EncodeOpenFile(c.path.c_str(), c.rate, c.bits, c.channels, c.codec, c.format, 0, nullptr), 0);
        // A refused open leaves nothing to write to, so the following write fails too.
        EXPECT_EQ(lib.EncodeWrite("\0\0\0\0", 4), 0);
    }
    // After a close every write fails until the next open.
    ASSERT_EQ(lib.EncodeOpenFile(Wide(path).c_str(), 44100, 16, 2, 0, idx, 0, nullptr), 1);
    EXPECT_EQ(lib.EncodeCloseFile(), 1);
    EXPECT_EQ(lib.EncodeWrite("\0\0\0\0", 4), 0);
    // A second close finds nothing open and returns 0.
    EXPECT_EQ(lib.EncodeCloseFile(), 0);
    // An empty recording is still a file ffmpeg opens.
    EXPECT_EQ(Probe(path)["codec_name"], "wmav2");
}

// Before InitWMDLL every export answers with a fixed value: 0, -1, or 1 for the codec type.
TEST(AsfUninitialised, ExportsAnswerWithoutObjects) {
    AsfLib lib(11);
    WMACODECINFO c{};
    EXPECT_EQ(lib.GetCodecData(&c, TRUE), 0);
    EXPECT_EQ(lib.EncodeGetFormatIndex(44100, 16, 2, 128, 0, 0), -1);
    EXPECT_EQ(lib.EncodeGetCodecType(0), 1);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_MS, 0), 0);
    EXPECT_EQ(lib.DecodeIsOpen(), 0);
    WmaFileInfo info{};
    EXPECT_EQ(lib.GetFileInfo(L"/nonexistent.wma", &info, nullptr), 0);
    ASSERT_EQ(lib.InitWMDLL(), 1);
    // A second InitWMDLL reports success and keeps the catalogue, so the read that follows still
    // finds a record.
    EXPECT_EQ(lib.InitWMDLL(), 1);  // a second start keeps the objects
    EXPECT_EQ(lib.GetCodecData(&c, TRUE), 1);
    lib.UnInitWMDLL();
    EXPECT_EQ(lib.GetCodecData(&c, TRUE), 0);
}

}  // namespace
