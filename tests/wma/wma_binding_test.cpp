// The program's binding of the WMA codec libraries: the library chosen by
// the runtime's version, the wrappers with and without a library, and the
// snapping of a requested format to the catalogue.
#include <cstring>

#include "codecs/wma/WMCodec.h"
#include "codecs/wma/WmaAdapter.h"
#include "platform/text.h"
#include "tests/wma/AsfLib.h"

using namespace wmatest;

namespace {

// The runtime's reported version for the length of a test.
class RuntimeVersion {
public:
    // Sets the version variable for the test, or clears it for null; the destructor clears it so
    // the next test sees the runtime's own version.
    explicit RuntimeVersion(const char* v) {
        if (v)
            setenv("VELTRISCO_WMFVER", v, 1);
        else
            unsetenv("VELTRISCO_WMFVER");
    }
    ~RuntimeVersion() { unsetenv("VELTRISCO_WMFVER"); }
};

// The text after the last '/', or the whole path when there is none.
std::wstring FileName(const std::wstring& path) {
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The table expects nVersion to be major × 10 + minor ("7.1" gives 71, "12" gives 120); versions 9
// to 11 map to their own library, 7.1 and 8 to library 8, anything above 11 to 11, and 6.4 to
// none.
TEST(WmaBinding, PicksTheLibraryByTheRuntimeVersion) {
    struct Case {
        const char* version;  // null: the runtime's own
        int nVersion;
        const wchar_t* library;  // empty: none
        bool loads;
        int nCodecVersion;  // of the catalogue's codec
    } cases[] = {
        {"9.00.00.4503", 90, L"libasfcodec9.so", true, 919},
        {"10.00.00.3646", 100, L"libasfcodec10.so", true, 919},
        {"11.0.5721.5145", 110, L"libasfcodec11.so", true, 919},
        {"8.00.00.4487", 80, L"libasfcodec8.so", true, 800},
        {"7.1", 71, L"libasfcodec8.so", true, 800},
        {"6.4.9.1", 64, L"", false, 0},
        {nullptr, 110, L"libasfcodec11.so", true, 919},
        {"12", 120, L"libasfcodec11.so", true, 919},  // no "." is the major part alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "default");
        RuntimeVersion v(c.version);
        CWMCodec codec;
        EXPECT_EQ(codec.Load(), c.loads ? TRUE : FALSE);
        EXPECT_EQ(codec.IsLoaded(), c.loads ? TRUE : FALSE);
        EXPECT_EQ(FileName(codec.GetDllPath()), c.library);
        // A failed load still records the version parsed from the text, and leaves the catalogue
        // empty.
        if (!c.loads) {
            EXPECT_EQ(codec.GetVersion(), c.nVersion);
            EXPECT_TRUE(codec.m_arrCodecInfo.empty());
            continue;
        }
        EXPECT_EQ(codec.GetVersion(), c.nVersion);
        // Our runtime encodes no VBR, so no library offers it.
        EXPECT_EQ(codec.IsVbrSupported(), FALSE);
        ASSERT_FALSE(codec.m_arrCodecInfo.empty());
        EXPECT_EQ(codec.m_arrCodecInfo[0].nVersion, c.nCodecVersion);
        ASSERT_FALSE(codec.m_arrCodecIdx.empty());
        // The catalogue is the library's own, in its order.
        std::wstring name = FileName(codec.GetDllPath());
        // "libasfcodec" is 11 characters and ".so" is 3, so for "libasfcodec11.so" (16 characters)
        // substr(11, 2) gives "11".
        AsfLib lib(std::stoi(WideToUtf8(name.substr(11, name.size() - 14))));
        std::vector<WMACODECINFO> own = lib.Catalogue();
        ASSERT_EQ(own.size(), codec.m_arrCodecInfo.size());
        // Records are compared byte for byte and index by index, so both the contents and the
        // order must match the library's own catalogue.
        for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(std::memcmp(&own[i], &codec.m_arrCodecInfo[i], sizeof(own[i])), 0);
        codec.Unload();
        EXPECT_EQ(codec.IsLoaded(), FALSE);
        EXPECT_TRUE(codec.m_arrCodecInfo.empty());
        // Once unloaded, format lookups fail with -1.
        EXPECT_EQ(codec.EncodeGetFormatIndex(44100, 16, 2, 128, FALSE, 0), -1);
    }
}

// Missing parts become 0, parts beyond the fourth are ignored, and a part that is not a number
// becomes 0, as "x.7" giving 0 and 7 shows.
TEST(WmaBinding, VersionTextSplitsIntoFourParts) {
    struct Case {
        const wchar_t* text;
        int major, minor, build, revision;
    } cases[] = {
        {L"9.00.00.4503", 9, 0, 0, 4503}, {L"11.0.5721.5145", 11, 0, 5721, 5145}, {L"9.0", 9, 0, 0, 0},
        {L"11", 11, 0, 0, 0},             {L"", 0, 0, 0, 0},                     {L"1.2.3.4.5", 1, 2, 3, 4},
        {L"x.7", 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << WideToUtf8(c.text) << "'");
        // Starting every output at -1 proves that ParseVersion writes all four, including the
        // zeros.
        int a = -1, b = -1, d = -1, e = -1;
        CWMCodec::ParseVersion(c.text, &a, &b, &d, &e);
        EXPECT_EQ(a, c.major);
        EXPECT_EQ(b, c.minor);
        EXPECT_EQ(d, c.build);
        EXPECT_EQ(e, c.revision);
    }
}

// With no library loaded, every wrapper returns FALSE or 0, leaves its output arguments as they
// were and creates no file.
TEST(WmaBinding, WithoutALibraryEveryWrapperAnswersNothing) {
    RuntimeVersion v("6.4.9.1");
    CWMCodec codec;
    ASSERT_EQ(codec.Load(), FALSE);
    const CString path = Wide(Scratch("none.wma"));
    WmaFileInfoCStr info;
    // 7 is a marker; it must survive the failed call.
    info.nSampleRate = 7;
    TagRecord tags;
    tags.strTitle = L"kept";
    EXPECT_EQ(codec.GetFileInfo(path, &info, &tags), FALSE);
    EXPECT_EQ(info.nSampleRate, 7);  // untouched
    EXPECT_EQ(codec.TagRead(path, &tags), FALSE);
    EXPECT_EQ(tags.strTitle, CString(L"kept"));
    EXPECT_EQ(codec.TagWrite(path, &tags), FALSE);
    EXPECT_EQ(codec.EncodeGetFormatIndex(44100, 16, 2, 128, FALSE, 0), -1);
    EXPECT_EQ(codec.EncodeOpenFile(path, 44100, 16, 2, 0, 0, FALSE, &tags), FALSE);
    EXPECT_EQ(codec.EncodeWrite(reinterpret_cast<const BYTE*>("\0\0\0\0"), 4), FALSE);
    EXPECT_EQ(codec.EncodeCloseFile(), FALSE);
    EXPECT_EQ(codec.DecodeOpenFile(path, &info, &tags), FALSE);
    // These calls return nothing, so the test checks only that they return with no library.
    codec.DecodeSetSeek(1, 2, FALSE);
    codec.DecodeSetDecodeRange(10, 20);
    codec.DecodeReSet();
    BYTE buf[16];
    EXPECT_EQ(codec.DecodeGetData(buf, sizeof(buf)), 0);
    EXPECT_EQ(codec.DecodeCloseFile(), FALSE);
    EXPECT_EQ(codec.DecodeGetDuration(FALSE, FALSE), 0);
    EXPECT_EQ(codec.DecodeGetPos(false, false), 0);
    EXPECT_EQ(codec.DecodeIsOpen(), FALSE);
    codec.ReleaseTagStruct(nullptr);
    EXPECT_EQ(codec.IsVbrSupported(), FALSE);
    EXPECT_FALSE(std::filesystem::exists(Scratch("none.wma")));
}

// Cases show the snapping rules: a bit rate missing for the rate falls back to that rate's
// default, or to the nearest listed rate when the default is missing too; 44000 Hz snaps to 44100;
// VBR gives 44100 Hz stereo at quality 90; and channel counts of 3 to 6 give 6, while counts above
// 8, or -1 read as unsigned, give 2.
TEST(WmaBinding, NearestFormatIsOneTheCatalogueHas) {
    RuntimeVersion v(nullptr);
    CWMCodec codec;
    ASSERT_EQ(codec.Load(), TRUE);
    struct Case {
        int rate, channels, value;
        BOOL vbr;
        int wantRate, wantChannels, wantValue;
    } cases[] = {
        {44100, 2, 128, FALSE, 44100, 2, 128},  // in the catalogue: kept
        {44100, 2, 127, FALSE, 44100, 2, 96},   // the rate's default
        {44000, 1, 500, FALSE, 44100, 1, 32},
        {22050, 1, 75, TRUE, 44100, 2, 90},     // VBR: no formats, the quality default
        {22050, 2, 100, FALSE, 22050, 2, 24},   // default 22 missing: the nearest, 24
        {8000, 1, 64, FALSE, 8000, 1, 24},      // default 8 missing: the nearest, 24
        {11025, 2, 32, FALSE, 11025, 2, 32},
        {48000, 5, 128, FALSE, 48000, 6, 128},  // 3..6 channels give 6
        {16000, 9, 20, FALSE, 16000, 2, 24},    // more than 8 give 2
        {96000, -1, 1, FALSE, 96000, 2, 256},   // huge counts too (unsigned)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.channels << " " << c.value << " vbr " << c.vbr);
        int rate = c.rate, channels = c.channels, value = c.value;
        codec.GetNearestFormat(&rate, &channels, &value, c.vbr, 0);
        EXPECT_EQ(rate, c.wantRate);
        EXPECT_EQ(channels, c.wantChannels);
        EXPECT_EQ(value, c.wantValue);
        // The index lookup is checked only for CBR results of at most two channels and 48000 Hz.
        if (!c.vbr && c.wantChannels <= 2 && c.wantRate <= 48000) {
            EXPECT_GE(codec.EncodeGetFormatIndex(rate, 16, channels, value, FALSE, 0), 0);
        }
    }
}

TEST(WmaBinding, WrappersReachTheLibrary) {
    RuntimeVersion v(nullptr);
    CWMCodec codec;
    ASSERT_EQ(codec.Load(), TRUE);
    const CString path = Wide(Scratch("binding.wma"));
    TagRecord tags;
    tags.strTitle = L"Tïtle";
    tags.strLyrics = L"日本";
    const int idx = codec.EncodeGetFormatIndex(44100, 16, 2, 128, FALSE, 0);
    ASSERT_GE(idx, 0);
    ASSERT_EQ(codec.EncodeOpenFile(path, 44100, 16, 2, 0, idx, FALSE, &tags), TRUE);
    std::vector<unsigned char> pcm = Tone(44100, 2, 2.5, 440);
    EXPECT_EQ(codec.EncodeWrite(pcm.data(), static_cast<int>(pcm.size())), TRUE);
    EXPECT_EQ(codec.EncodeCloseFile(), TRUE);

    WmaFileInfoCStr info;
    TagRecord read;
    ASSERT_EQ(codec.GetFileInfo(path, &info, &read), TRUE);
    EXPECT_EQ(info.nSampleRate, 44100);
    EXPECT_EQ(info.nChannels, 2);
    EXPECT_EQ(info.nBitsPerSample, 16);
    EXPECT_EQ(info.nBitrate, 128);
    // 2.5 s of tone gives a header duration of 2500 ms.
    EXPECT_EQ(info.llDuration, 2500);
    EXPECT_EQ(info.strType, CString(L"WMA"));
    EXPECT_EQ(read.strTitle, CString(L"Tïtle"));
    EXPECT_EQ(read.strLyrics, CString(L"日本"));
    EXPECT_EQ(read.strArtist, CString(L""));

    // The position in seconds or ms, as asked.
    ASSERT_EQ(codec.DecodeOpenFile(path, nullptr, nullptr), TRUE);
    // Seeking to 1 of 2 puts the position at half of the 2500 ms file, 1250 ms.
    codec.DecodeSetSeek(1, 2, FALSE);
    EXPECT_EQ(codec.DecodeGetPos(false, false), 1250);
    // In seconds both values are truncated: 1.25 gives 1 and 2.5 gives 2.
    EXPECT_EQ(codec.DecodeGetPos(true, false), 1);
    EXPECT_EQ(codec.DecodeGetDuration(TRUE, FALSE), 2);
    EXPECT_EQ(codec.DecodeIsOpen(), TRUE);
    EXPECT_EQ(codec.DecodeCloseFile(), TRUE);
    EXPECT_EQ(codec.DecodeIsOpen(), FALSE);

    tags.strArtist = L"Artist";
    ASSERT_EQ(codec.TagWrite(path, &tags), TRUE);
    TagRecord again;
    ASSERT_EQ(codec.TagRead(path, &again), TRUE);
    // The whole record read back matches what was written, including the artist added after
    // encoding.
    EXPECT_EQ(again, tags);
    EXPECT_EQ(codec.TagRead(Wide(Scratch("missing.wma")), &again), FALSE);
    EXPECT_EQ(codec.TagRead(path, nullptr), FALSE);
}

}  // namespace

namespace {

// The format's adapter over the process-wide binding: one holder of the
// library's encoder and decoder at a time; a second decoder reads only the
// file's information, so the holder's file stays open.
TEST(WmaAdapter, OneHolderOfTheLibrarysEncoderAndDecoder) {
    RuntimeVersion v(nullptr);
    // g_WMCodec is the process-wide binding the adapter uses; it is unloaded at the end so the
    // later calls show the adapter failing without it.
    ASSERT_EQ(g_WMCodec.Load(), TRUE);
    EncoderSettings e;
    e.nWmaSampleRate = 22050;
    e.nWmaChannels = 2;
    e.nWmaKbps = 100;  // not in the catalogue: the nearest format is taken and shown
    StreamInfo info;
    auto first = CreateWmaEncoder();
    ASSERT_TRUE(first->Describe(e, &info));
    EXPECT_EQ(info.pcm, (PcmFormat{22050, 16, 2}));
    // 22050 Hz stereo at 100 kbit/s snaps to 24 kbit/s, as GetNearestFormat does for that rate.
    EXPECT_EQ(info.nKbps, 24);
    EXPECT_EQ(info.nBitrateMode, BITRATE_CBR);
    EXPECT_EQ(info.strFormatName, CString(L"WMA"));
    e.bWmaVbr = TRUE;  // no VBR formats: recorded at a constant bit rate
    ASSERT_TRUE(first->Describe(e, &info));
    EXPECT_EQ(info.nBitrateMode, BITRATE_CBR);

    TagRecord tag;
    tag.strTitle = L"Adapter";
    const CString a = Wide(Scratch("adapter_a.wma")), b = Wide(Scratch("adapter_b.wma"));
    ASSERT_TRUE(first->Open(a, e, tag));
    auto second = CreateWmaEncoder();
    // While the first encoder holds the library's encoder, a second open is refused.
    EXPECT_FALSE(second->Open(b, e, tag));
    const std::vector<unsigned char> pcm = Tone(22050, 2, 1.5, 440);
    EXPECT_TRUE(first->Write(pcm.data(), static_cast<UINT>(pcm.size())));
    EXPECT_TRUE(first->Close());
    EXPECT_TRUE(first->Close());  // nothing open closes as a success
    // After a close, writes fail until the next open.
    EXPECT_FALSE(first->Write(pcm.data(), 4));

    auto player = CreateWmaDecoder();
    ASSERT_TRUE(player->Open(a));
    EXPECT_EQ(player->GetFormat(), (PcmFormat{22050, 16, 2}));
    EXPECT_EQ(player->GetDuration(false, false), 1500);
    std::vector<BYTE> buf(4097);
    // 16-bit stereo frames are 4 bytes, so a 4097-byte request returns 1024 frames, 4096 bytes.
    EXPECT_EQ(player->ReadPcm(buf.data(), 4097), 4096u);  // whole frames only
    TagRecord read;
    ASSERT_TRUE(player->GetTag(&read));
    EXPECT_EQ(read.strTitle, L"Adapter");

    auto lister = CreateWmaDecoder();
    // A second decoder opens the file the player holds; it gets the duration but, as the next read
    // shows, no PCM.
    ASSERT_TRUE(lister->Open(a));
    EXPECT_EQ(lister->GetDuration(false, false), 1500);
    EXPECT_EQ(lister->ReadPcm(buf.data(), 4096), 0u);
    EXPECT_TRUE(lister->Close());
    EXPECT_FALSE(lister->Open(Wide(Scratch("missing.wma"))));
    EXPECT_EQ(player->ReadPcm(buf.data(), 4096), 4096u);  // still playing its file
    // The test expects SeekMs to return 1500, the same value as GetDuration, while the position
    // becomes 750 ms.
    EXPECT_EQ(player->SeekMs(750), 1500);
    EXPECT_EQ(player->GetPosition(false, false), 750);
    EXPECT_TRUE(player->Close());

    // Tags of a closed file.
    tag.strArtist = L"Ärtist";
    // Tags are written and read on the file while nothing holds it open.
    EXPECT_TRUE(WriteWmaFileTag(a, tag, TagWriteOptions{}));
    ASSERT_TRUE(ReadWmaFileTag(a, &read));
    EXPECT_EQ(read, tag);
    g_WMCodec.Unload();
    // Once the binding is unloaded, tag reads, decoder opens and encoder descriptions all fail.
    EXPECT_FALSE(ReadWmaFileTag(a, &read));
    EXPECT_FALSE(CreateWmaDecoder()->Open(a));
    EXPECT_FALSE(CreateWmaEncoder()->Describe(e, &info));
}

}  // namespace
