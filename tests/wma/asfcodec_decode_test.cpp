// The codec library reading files made by others: ffmpeg's WMA files (both
// codecs, mono and stereo, two rates, with tags, with a video stream) give
// their information, tags and PCM (equal to ffmpeg's decode) through the
// exports; ranges and seeks land where asked; tags written by mutagen read
// into the right fields, and a tag write keeps everything else.
#include "platform/msgbox.h"
#include "tests/wma/AsfLib.h"

using namespace wmatest;

namespace {

std::string Mutagen(const std::string& script, const std::string& path) {
    return MustRun(std::string(VR_PYTHON3) + " -c " + Quote("import sys, mutagen.asf\n" + script) + " " + Quote(path));
}

// Every attribute as mutagen reads it: name|type|value lines, sorted.
std::string MutagenDump(const std::string& path) {
    return Mutagen("f = mutagen.asf.ASF(sys.argv[1])\n"
                   "for k in sorted(f.tags.keys()):\n"
                   "    for v in f.tags[k]:\n"
                   "        print(k, type(v).__name__, str(v), sep='|')\n",
                   path);
}

struct Fixture {
    const char* name;
    const char* ffmpegArgs;  // after the inputs
    bool video;
    int rate, channels;
};

const Fixture kFixtures[] = {
    {"v2_44_stereo.wma", "-c:a wmav2 -b:a 128k -ac 2", false, 44100, 2},
    {"v2_22_mono.wma", "-c:a wmav2 -b:a 32k -ac 1", false, 22050, 1},
    {"v1_44_mono.wma", "-c:a wmav1 -b:a 64k -ac 1", false, 44100, 1},
    {"v1_22_stereo.wma", "-c:a wmav1 -b:a 48k -ac 2", false, 22050, 2},
    {"video.wmv", "-c:v wmv2 -c:a wmav2 -b:a 96k -ac 2", true, 44100, 2},
};

std::string MakeFixture(const Fixture& f) {
    std::string path = Scratch(f.name);
    std::string in = " -f lavfi -i " + Quote("sine=frequency=440:sample_rate=" + std::to_string(f.rate) + ":duration=2.5");
    if (f.video) in = " -f lavfi -i testsrc=size=64x48:rate=10:duration=2.5" + in;
    MustRun(std::string(VR_FFMPEG) + " -v error -y" + in + " " + f.ffmpegArgs +
            " -metadata title=" + Quote("Tïtle") + " -metadata artist=" + Quote("Ärtist 日本") +
            " -metadata album=Album -metadata comment=Comment -metadata copyright=Copy -metadata track=7 "
            "-metadata composer=Comp " +
            Quote(path));
    return path;
}

std::vector<unsigned char> DecodeAll(const AsfLib& lib, int piece = 4099) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buf(static_cast<size_t>(piece));
    for (int n; (n = lib.DecodeGetData(buf.data(), piece)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

class AsfDecode : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        unsetenv("VELTRISCO_WMFVER");
        ASSERT_EQ(lib.InitWMDLL(), 1);
    }
    void TearDown() override { lib.UnInitWMDLL(); }
    AsfLib lib{GetParam()};
};

TEST_P(AsfDecode, FfmpegFilesGiveTheirInformationTagsAndPcm) {
    const bool v8 = GetParam() == 8;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = MakeFixture(f);
        const std::vector<unsigned char> ref = FfmpegPcm(path);

        WmaFileInfo info{};
        WmaTagStruct tags{};
        ASSERT_EQ(lib.GetFileInfo(Wide(path).c_str(), &info, &tags), 1);
        std::vector<std::wstring> t = TakeTags(lib, &tags);
        // The variant for runtime 8 does not look at the outputs here.
        EXPECT_EQ(info.nSampleRate, v8 ? 0 : f.rate);
        EXPECT_EQ(info.nChannels, v8 ? 0 : f.channels);
        EXPECT_NEAR(static_cast<double>(info.llDuration), 2500, 60);
        EXPECT_EQ(std::wstring(info.szType), f.video ? L"WMV" : L"WMA");
        EXPECT_EQ(t[0], L"Tïtle");
        EXPECT_EQ(t[1], L"Ärtist 日本");  // stored twice by ffmpeg, read once
        EXPECT_EQ(t[2], L"Album");
        EXPECT_EQ(t[5], L"Comment");
        EXPECT_EQ(t[9], L"Copy");
        EXPECT_EQ(t[6], v8 ? L"" : L"7");      // WM/TrackNumber; the variant reads WM/Track
        EXPECT_EQ(t[7], v8 ? L"" : L"Comp");   // not kept by the variant

        WmaFileInfo dinfo{};
        ASSERT_EQ(lib.DecodeOpenFile(Wide(path).c_str(), &dinfo, nullptr), 1);
        EXPECT_EQ(dinfo.nSampleRate, f.rate);
        EXPECT_EQ(dinfo.nChannels, f.channels);
        EXPECT_EQ(dinfo.nBitsPerSample, 16);
        EXPECT_EQ(dinfo.llDuration, info.llDuration);
        EXPECT_EQ(lib.DecodeGetDuration(0, 0), info.llDuration);
        const std::vector<unsigned char> pcm = DecodeAll(lib);
        EXPECT_EQ(lib.DecodeGetData(nullptr, 0), 0);
        EXPECT_EQ(lib.DecodeCloseFile(), 1);
        EXPECT_EQ(lib.DecodeIsOpen(), 0);
        // The file's length of ffmpeg's own decode, sample for sample.
        const size_t frame = 2u * static_cast<size_t>(f.channels);
        EXPECT_EQ(pcm.size() % frame, 0u);
        // ffmpeg's muxer loses the stream's last frame and notes a longer
        // duration: the sound ends where the shorter of the two ends.
        const double headerBytes = static_cast<double>(info.llDuration) * f.rate / 1000.0 * static_cast<double>(frame);
        EXPECT_NEAR(static_cast<double>(pcm.size()), std::min(static_cast<double>(ref.size()), headerBytes),
                    static_cast<double>(frame) * f.rate / 1000.0);
        ASSERT_LE(pcm.size(), ref.size());
        auto diff = std::mismatch(pcm.begin(), pcm.end(), ref.begin());
        EXPECT_TRUE(diff.first == pcm.end()) << "differs from ffmpeg's decode at byte " << (diff.first - pcm.begin())
                                             << " of " << pcm.size() << " (ffmpeg " << ref.size() << ")";
    }
}

TEST_P(AsfDecode, RangesAndSeeksLandWhereAsked) {
    const Fixture& f = kFixtures[0];
    const std::string path = MakeFixture(f);
    const size_t frame = 4;
    const double bytesPerMs = f.rate * frame / 1000.0;

    // A range of 500 to 1500 ms: about one second of sound, whole frames,
    // the tone intact.
    ASSERT_EQ(lib.DecodeOpenFile(Wide(path).c_str(), nullptr, nullptr), 1);
    lib.DecodeSetDecodeRange(500, 1500);
    EXPECT_EQ(lib.DecodeGetDuration(0, 1), 1000);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_MS, 0), 500);
    std::vector<unsigned char> part = DecodeAll(lib, 1001);
    EXPECT_EQ(part.size() % frame, 0u);
    EXPECT_NEAR(static_cast<double>(part.size()) / bytesPerMs, 1000.0, 50.0);
    EXPECT_NEAR(Frequency(part, f.rate, 2), 440.0, 2.0);

    // Back to the range start: the same sound again.
    lib.DecodeReSet();
    std::vector<unsigned char> again = DecodeAll(lib, 777);
    EXPECT_EQ(again, part);

    // A seek to the half of the file: the position at once, then the rest.
    lib.DecodeSetDecodeRange(0, 0);  // the range stays as it was
    EXPECT_EQ(lib.DecodeGetDuration(0, 1), 1000);
    EXPECT_EQ(lib.DecodeCloseFile(), 1);

    ASSERT_EQ(lib.DecodeOpenFile(Wide(path).c_str(), nullptr, nullptr), 1);  // a new file forgets the range
    const std::int64_t whole = lib.DecodeGetDuration(0, 0);
    EXPECT_EQ(lib.DecodeGetDuration(0, 1), whole);
    std::vector<unsigned char> head(4096);
    ASSERT_EQ(lib.DecodeGetData(head.data(), 4095), 4095);  // leaves a partial frame behind
    lib.DecodeSetSeek(1, 2, 0);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_MS, 0), whole / 2);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_SECONDS, 0), whole / 2 / 1000);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_PERCENT, 0), 50);
    EXPECT_EQ(lib.DecodeGetPos(0, 0), 0);
    EXPECT_EQ(lib.DecodeGetPos(4, 0), 0);
    std::vector<unsigned char> rest = DecodeAll(lib, 4096);
    // Nothing of before the seek: whole frames, half the file.
    EXPECT_EQ(rest.size() % frame, 0u);
    EXPECT_NEAR(static_cast<double>(rest.size()) / bytesPerMs, whole / 2.0, 50.0);
    EXPECT_NEAR(Frequency(rest, f.rate, 2), 440.0, 2.0);
    // Fractions outside 0..1 change nothing.
    const std::int64_t endPos = lib.DecodeGetPos(DECODE_POS_MS, 0);
    lib.DecodeSetSeek(3, 2, 0);
    lib.DecodeSetSeek(0, 0, 0);
    lib.DecodeSetSeek(-1, 2, 0);
    EXPECT_EQ(lib.DecodeGetPos(DECODE_POS_MS, 0), endPos);
    EXPECT_EQ(lib.DecodeCloseFile(), 1);

    // A file that does not open leaves nothing open.
    WmaFileInfo info{};
    info.szType[0] = L'x';
    EXPECT_EQ(lib.DecodeOpenFile(Wide(Scratch("missing.wma")).c_str(), &info, nullptr), 0);
    EXPECT_EQ(lib.DecodeIsOpen(), 0);
    EXPECT_EQ(info.szType[0], 0);
    EXPECT_EQ(lib.DecodeOpenFile(nullptr, nullptr, nullptr), 0);
}

TEST_P(AsfDecode, MutagenTagsReadIntoTheirFieldsAndATagWriteKeepsEverythingElse) {
    const bool v8 = GetParam() == 8;
    const std::string path = MakeFixture(kFixtures[1]);
    // Typed values, several values per name, a genre number, attributes we
    // do not know.
    Mutagen("A = mutagen.asf\n"
            "f = A.ASF(sys.argv[1])\n"
            "f.tags.clear()\n"
            "f['Title'] = ['Грамота']\n"
            "f['Author'] = ['X', ' ', 'Y']\n"
            "f['WM/AlbumTitle'] = ['アルバム']\n"
            "f['WM/Year'] = [A.ASFDWordAttribute(1999)]\n"
            "f['WM/GenreID'] = ['(17)']\n"
            "f['WM/TrackNumber'] = [A.ASFDWordAttribute(7)]\n"
            "f['WM/Track'] = [A.ASFWordAttribute(6)]\n"
            "f['WM/Composer'] = ['Comp']\n"
            "f['WM/Lyrics'] = ['La la']\n"
            "f['Copyright'] = ['(c)']\n"
            "f['My/Binary'] = [A.ASFByteArrayAttribute(b'\\x00\\x01\\x02')]\n"
            "f['My/Flag'] = [A.ASFBoolAttribute(True)]\n"
            "f['My/Big'] = [A.ASFQWordAttribute(1 << 40)]\n"
            "f.save()\n",
            path);
    WmaTagStruct tags{};
    ASSERT_EQ(lib.TagRead(Wide(path).c_str(), &tags), 1);
    std::vector<std::wstring> t = TakeTags(lib, &tags);
    EXPECT_EQ(t[0], L"Грамота");
    EXPECT_EQ(t[1], v8 ? L"X" : L"X / Y");
    EXPECT_EQ(t[2], L"アルバム");
    EXPECT_EQ(t[3], L"1999");
    EXPECT_EQ(t[4], L"Rock");
    EXPECT_EQ(t[6], v8 ? L"6" : L"7");
    EXPECT_EQ(t[7], v8 ? L"" : L"Comp");
    EXPECT_EQ(t[12], v8 ? L"" : L"La la");
    EXPECT_EQ(t[9], L"(c)");

    // The audio before the write, byte for byte after the header.
    auto afterHeader = [](const std::vector<unsigned char>& b) {
        std::uint64_t n = 0;
        for (int i = 7; i >= 0; --i) n = (n << 8) | b[16 + static_cast<size_t>(i)];
        return std::vector<unsigned char>(b.begin() + static_cast<std::ptrdiff_t>(n), b.end());
    };
    const std::vector<unsigned char> before = afterHeader(ReadFile(path));
    const std::vector<unsigned char> pcmBefore = FfmpegPcm(path);
    const std::string othersBefore = MutagenDump(path);

    TagTexts w;
    w.slots[0] = L"Nové";
    w.slots[1] = L"Z";
    w.slots[7] = L"New composer";
    WmaTagStruct rec = w.Record();
    TagSlot(&rec, 2) = nullptr;  // a null slot writes an empty text
    ASSERT_EQ(lib.TagWrite(Wide(path).c_str(), &rec), 1);

    EXPECT_EQ(afterHeader(ReadFile(path)), before);
    EXPECT_EQ(FfmpegPcm(path), pcmBefore);
    const std::string dump = MutagenDump(path);
    // What we do not write stays with its type.
    for (const char* kept : {"My/Big|ASFQWordAttribute|1099511627776", "My/Binary|ASFByteArrayAttribute|",
                             "My/Flag|ASFBoolAttribute|True"})
        EXPECT_NE(dump.find(kept), std::string::npos) << kept << "\n" << dump;
    EXPECT_NE(othersBefore.find("Author|ASFUnicodeAttribute|X"), std::string::npos);
    EXPECT_NE(dump.find("Title|ASFUnicodeAttribute|Nové"), std::string::npos) << dump;
    if (v8) {
        // One value replaced in place; the variant leaves the composer alone.
        EXPECT_NE(dump.find("WM/Composer|ASFUnicodeAttribute|Comp\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("WM/Track|ASFUnicodeAttribute|\n"), std::string::npos) << dump;
    } else {
        // Every value of a name replaced by one text.
        EXPECT_NE(dump.find("Author|ASFUnicodeAttribute|Z\n"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Author|ASFUnicodeAttribute|Y"), std::string::npos) << dump;
        EXPECT_NE(dump.find("WM/Composer|ASFUnicodeAttribute|New composer"), std::string::npos) << dump;
        EXPECT_NE(dump.find("WM/TrackNumber|ASFUnicodeAttribute|\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("WM/Track|ASFWordAttribute|6"), std::string::npos) << dump;
    }
    WmaTagStruct back{};
    ASSERT_EQ(lib.TagRead(Wide(path).c_str(), &back), 1);
    t = TakeTags(lib, &back);
    EXPECT_EQ(t[0], L"Nové");
    EXPECT_EQ(t[2], L"");
    EXPECT_EQ(t[4], L"");

    // A file the editor cannot open.
    WmaTagStruct none{};
    TagSlot(&none, 0) = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(lib.TagRead(Wide(Scratch("missing.wma")).c_str(), &none), 0);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(TagSlot(&none, i), nullptr);
    EXPECT_EQ(lib.TagWrite(Wide(Scratch("missing.wma")).c_str(), &rec), 0);
    EXPECT_EQ(lib.TagWrite(Wide(path).c_str(), nullptr), 0);
}

// True while the process holds the file open.
bool FileHeld(const std::string& path) {
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == path) return true;
    }
    return false;
}

TEST_P(AsfDecode, AFileWithoutAudioSaysSoAndIsNotHeld) {
    const std::string path = Scratch("video_only.wmv");
    MustRun(std::string(VR_FFMPEG) + " -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v wmv2 " +
            Quote(path));
    CMessageBoxRecorder boxes(IDOK);
    WmaFileInfo info{};
    WmaTagStruct tags{};
    ASSERT_EQ(lib.GetFileInfo(Wide(path).c_str(), &info, &tags), 1);
    std::vector<std::wstring> t = TakeTags(lib, &tags);
    EXPECT_EQ(info.nSampleRate, 0);
    EXPECT_EQ(t[0], L"");
    // The variant for runtime 8 does not look for the audio here.
    if (GetParam() != 8) {
        EXPECT_EQ(info.llDuration, 0);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().caption, L"DEZezuvAdodaz");
        EXPECT_EQ(boxes.Last().text, L"Could not find an audio stream in the specified file (hr=0X8000FFFF)");
    }
    boxes.Clear();
    EXPECT_EQ(lib.DecodeOpenFile(Wide(path).c_str(), &info, nullptr), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, L"Could not find an audio stream in the specified file (hr=0X8000FFFF)");
    EXPECT_EQ(lib.DecodeIsOpen(), 0);
    EXPECT_FALSE(FileHeld(path));
    // Without a record for the information nothing is read.
    EXPECT_EQ(lib.GetFileInfo(Wide(path).c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(lib.GetFileInfo(nullptr, &info, nullptr), 0);
}

// Cut files and files whose header lies: every export answers, nothing
// hangs, and a tag write leaves such a file as it was.
TEST_P(AsfDecode, CutAndDamagedFilesNeverCrashOrHang) {
    const std::string whole = MakeFixture(kFixtures[0]);
    const std::vector<unsigned char> bytes = ReadFile(whole);
    std::uint64_t header = 0;
    for (int i = 7; i >= 0; --i) header = (header << 8) | bytes[16 + static_cast<size_t>(i)];
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t{0}, size_t{20}, size_t{header / 2}, size_t{header - 1}, size_t{header + 60},
                       bytes.size() / 2, bytes.size() - 7})
        cases.push_back({"cut", std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(cut))});
    std::vector<unsigned char> lying = bytes;
    lying[30 + 16] = 0xFF;  // the first object's size far past the header
    lying[30 + 20] = 0x7F;
    cases.push_back({"object size past the header", lying});
    std::vector<unsigned char> garbage = bytes;
    for (size_t i = header + 50; i < garbage.size(); i += 97) garbage[i] ^= 0x5A;
    cases.push_back({"damaged packets", garbage});

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.data.size() << " bytes");
        CMessageBoxRecorder boxes(IDOK);
        const std::string path = Scratch("damaged" + std::to_string(n++) + ".wma");
        {
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(c.data.data()), static_cast<std::streamsize>(c.data.size()));
        }
        WmaFileInfo info{};
        WmaTagStruct tags{};
        EXPECT_EQ(lib.GetFileInfo(Wide(path).c_str(), &info, &tags), 1);
        TakeTags(lib, &tags);
        if (lib.DecodeOpenFile(Wide(path).c_str(), &info, nullptr)) {
            std::vector<unsigned char> buf(8192);
            size_t total = 0;
            for (int i = 0, got; i < 10000 && (got = lib.DecodeGetData(buf.data(), 8192)) > 0; ++i)
                total += static_cast<size_t>(got);
            EXPECT_LE(total, 2u * 44100 * 4 * 3);
            lib.DecodeSetSeek(1, 3, 0);
            lib.DecodeGetData(buf.data(), 8192);
            EXPECT_EQ(lib.DecodeCloseFile(), 1);
        }
        EXPECT_EQ(lib.DecodeIsOpen(), 0);
        WmaTagStruct read{};
        if (lib.TagRead(Wide(path).c_str(), &read)) TakeTags(lib, &read);
        TagTexts t;
        t.slots[0] = L"New";
        WmaTagStruct rec = t.Record();
        if (c.data.size() < header) {
            // No whole header: nothing to rewrite, and the file stays.
            EXPECT_EQ(lib.TagWrite(Wide(path).c_str(), &rec), 0);
            EXPECT_EQ(ReadFile(path), c.data);
        } else {
            lib.TagWrite(Wide(path).c_str(), &rec);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, AsfDecode, ::testing::Values(11, 8), [](const auto& info) {
    return "asfcodec" + std::to_string(info.param);
});

// Its nine tags, the genre also as the text other players read.
TEST(AsfVariant8, WritesItsNineTags) {
    AsfLib lib(8);
    unsetenv("VELTRISCO_WMFVER");
    ASSERT_EQ(lib.InitWMDLL(), 1);
    TagTexts t;
    const wchar_t* values[13] = {L"Tïtle ✓", L"Ärtist", L"Album 日本", L"2024", L"Rock", L"A comment",
                                 L"7", L"Composer", L"Orig", L"(c) me", L"http://x.example", L"Enc", L"La la"};
    for (int i = 0; i < 13; ++i) t.slots[i] = values[i];
    WmaTagStruct rec = t.Record();
    const std::string path = Scratch("v8tags.wma");
    const int idx = lib.EncodeGetFormatIndex(44100, 16, 2, 128, 0, 0);
    ASSERT_GE(idx, 0);
    // Bits and VBR do not count in this build.
    EXPECT_EQ(lib.EncodeGetFormatIndex(44100, 8, 2, 128, 1, 0), idx);
    EXPECT_EQ(lib.EncodeGetCodecType(0), 1);
    ASSERT_EQ(lib.EncodeOpenFile(Wide(path).c_str(), 44100, 16, 2, 0, idx, 1, &rec), 1);
    std::vector<unsigned char> pcm = Tone(44100, 2, 0.5, 440);
    EXPECT_EQ(lib.EncodeWrite(pcm.data(), static_cast<int>(pcm.size())), 1);
    EXPECT_EQ(lib.EncodeCloseFile(), 1);
    const char* expected[] = {
        "Author|ASFUnicodeAttribute|Ärtist",
        "Copyright|ASFUnicodeAttribute|(c) me",
        "CopyrightURL|ASFUnicodeAttribute|http://x.example",
        "Description|ASFUnicodeAttribute|A comment",
        "Title|ASFUnicodeAttribute|Tïtle ✓",
        "WM/AlbumTitle|ASFUnicodeAttribute|Album 日本",
        "WM/Genre|ASFUnicodeAttribute|Rock",
        "WM/GenreID|ASFUnicodeAttribute|Rock",
        "WM/Track|ASFUnicodeAttribute|7",
        "WM/Year|ASFUnicodeAttribute|2024",
    };
    std::string want;
    for (const char* e : expected) want += std::string(e) + "\n";
    EXPECT_EQ(MutagenDump(path), want);
    EXPECT_EQ(Probe(path)["TAG:title"], "Tïtle ✓");
    EXPECT_EQ(Probe(path)["TAG:genre"], "Rock");
    lib.UnInitWMDLL();
}

}  // namespace
