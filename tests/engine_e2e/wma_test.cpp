// WMA through the engine, with the library the runtime's version chooses
// (11.0 and the variant for 8.0): the loopback of a tone recorded into a
// WMA file with its tag, read back by ffprobe, ffmpeg and the file list's
// reader, and played back into the pipe sink.
#include "app/core/FileInfoReader.h"
#include "codecs/wma/WMCodec.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

// Each instance runs with one runtime version string as its parameter.
class WmaTest : public EngineTest, public testing::WithParamInterface<const char*> {
protected:
    // The version goes into the environment before the codec library loads, and TearDown unloads
    // it before the variable is removed, so each parameter runs against its own library.
    void SetUp() override {
        EngineTest::SetUp();
        setenv("VELTRISCO_WMFVER", GetParam(), 1);
        ASSERT_EQ(g_WMCodec.Load(), TRUE);
    }
    void TearDown() override {
        g_WMCodec.Unload();
        unsetenv("VELTRISCO_WMFVER");
    }
};

}  // namespace

TEST_P(WmaTest, RecordsTheLoopbackIntoWmaWithItsTagAndPlaysItBack) {
    SCOPED_TRACE(PathName());
    const std::string wma = dir.Path("tone.wma");
    {
        // The recording engine lives only in this block, so it is gone before ffprobe, ffmpeg and
        // the file list's reader open the file.
        auto mm = MakeEngine();
        UseLoopback(*mm);
        mm->m_tag.strTitle = L"Loopback tone";
        mm->m_tag.strArtist = L"Veltrisco";
        mm->m_tag.strAlbum = L"Tësts 日本";
        mm->m_tag.strComment = L"1 kHz";
        const std::string raw = dir.Path("tone.raw");
        // A 3 s tone at 1 kHz and half scale; only 1.5 s of it is recorded, so the tone outlasts
        // the take.
        WriteRaw(raw, Sine(1000, 0.5, 3.0));
        SinkPlayer tone(raw, vr::harness::kNullSink);
        ASSERT_TRUE(mm->StartMonitor());
        // Recording starts only once the monitor hears sound, so the file begins inside the tone
        // and not in silence.
        ASSERT_TRUE(WaitForSound(*mm));
        ASSERT_TRUE(mm->StartRecord(dir.WPath("tone.wma")));
        EXPECT_EQ(mm->m_strFormatName, CString(L"WMA"));
        EXPECT_EQ(mm->m_nKbps, 128);
        EXPECT_EQ(mm->m_nBitrateMode, BITRATE_CBR);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(mm->StopRecord());
        tone.Join();
    }

    // The engine's 128 kbit/s CBR shows in ffprobe as a bit rate of 128000.
    EXPECT_EQ(FfprobeValue(wma, "stream=codec_name,sample_rate,channels,bit_rate"), "wmav2\n44100\n2\n128000");
    EXPECT_EQ(FfprobeValue(wma, "format_tags=title"), "Loopback tone");
    EXPECT_EQ(FfprobeValue(wma, "format_tags=artist"), "Veltrisco");
    int rc = 0;
    const std::string decoded = dir.Path("decoded.wav");
    const std::string out = e2e::Run("ffmpeg -v error -y -i " + wma + " " + decoded, &rc);
    ASSERT_EQ(rc, 0) << out;
    const SoxStat st = SoxStats(decoded);
    EXPECT_NEAR(st.frequency, 1000, 10);
    // A sine with a peak of 0.5 has an RMS of 0.5 / √2, about 0.354.
    EXPECT_NEAR(st.rms, 0.5 / std::sqrt(2.0), 0.04);
    EXPECT_NEAR(st.seconds, 1.5, 0.3);

    // The file list's reader: duration and tag.
    TagRecord tag;
    const CString wpath(dir.WPath("tone.wma"));
    // ReadFileInfo gives the length in whole seconds, as the later check against ms / 1000 shows:
    // a take of 1.5 s gives 1.
    EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &tag), 1u);
    EXPECT_EQ(tag.strTitle, L"Loopback tone");
    EXPECT_EQ(tag.strAlbum, L"Tësts 日本");
    EXPECT_EQ(tag.strComment, L"1 kHz");
    const INT64 ms = CFileInfoReader::GetFileDuration(wpath, FALSE);
    EXPECT_NEAR(static_cast<double>(ms), 1500, 300);

    // Played back into the pipe sink: the same tone, as long as the file.
    ScopedDefaultSink pipe(vr::harness::kPipeSink);
    auto player = MakeEngine();
    const uint64_t offset = vr::harness::PipeSinkOffset();
    ASSERT_TRUE(player->Play(wpath, 0, 0));
    EXPECT_EQ(player->m_strFormatName, CString(L"WMA"));
    EXPECT_EQ(player->m_tag.strArtist, L"Veltrisco");
    // GetLength counts whole seconds too: 1500 ms becomes 1.
    EXPECT_EQ(player->GetLength(), static_cast<UINT>(ms / 1000));
    // The file list reads beside the playback without taking its file.
    TagRecord beside;
    // While the player has the file open, the reader must still get the same duration and tag.
    EXPECT_EQ(CFileInfoReader::GetFileDuration(wpath, FALSE), ms);
    EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &beside), static_cast<UINT>(ms / 1000));
    EXPECT_EQ(beside.strTitle, L"Loopback tone");
    EXPECT_TRUE(player->IsDecoderOpen());
    EXPECT_TRUE(WaitUntil([&] { return player->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
    EXPECT_TRUE(player->EndPlay());
    EXPECT_FALSE(player->IsDecoderOpen());
    // Ending the playback also closes the codec's decoding side.
    EXPECT_EQ(g_WMCodec.DecodeIsOpen(), FALSE);

    Bytes played = SettledPipeSink(offset);
    // The end is rounded down to whole frames of 4 bytes (16-bit stereo).
    size_t from = 0, to = played.size() / 4 * 4;
    while (from < to && !(played[from] | played[from + 1] | played[from + 2] | played[from + 3])) from += 4;
    while (to > from && !(played[to - 4] | played[to - 3] | played[to - 2] | played[to - 1])) to -= 4;
    // The silent frames before and after the tone were trimmed, so the length compares with the
    // file's and not with the sink's idle time.
    const Bytes sound(played.begin() + static_cast<long>(from), played.begin() + static_cast<long>(to));
    WriteRaw(dir.Path("played.raw"), sound);
    // The raw samples carry no header, so sox is told their encoding, size, rate and channels.
    const SoxStat back = SoxStats("-t raw -e signed -b 16 -r 44100 -c 2 " + dir.Path("played.raw"));
    EXPECT_NEAR(back.frequency, 1000, 10);
    EXPECT_NEAR(back.rms, st.rms, 0.02);
    EXPECT_NEAR(back.seconds, static_cast<double>(ms) / 1000.0, 0.1);
}

// A parameter starting with '8' ("8.0") names the case Runtime8; any other gives Runtime11.
INSTANTIATE_TEST_SUITE_P(Runtimes, WmaTest, testing::Values("11.0", "8.0"), [](const auto& info) {
    return std::string(info.param[0] == '8' ? "Runtime8" : "Runtime11");
});
