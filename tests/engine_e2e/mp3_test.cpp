// MP3 through the engine: the loopback of a tone recorded into an MP3 file
// with its ID3 tag (written after the encoder closed the file), read back
// by ffprobe, ffmpeg and the file list's reader, and played back into the
// pipe sink.
#include "app/core/FileInfoReader.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

using Mp3Test = EngineTest;

}  // namespace

TEST_F(Mp3Test, RecordsTheLoopbackIntoMp3WithItsTagAndPlaysItBack) {
    SCOPED_TRACE(PathName());
    const std::string mp3 = dir.Path("tone.mp3");
    {
        auto mm = MakeEngine();
        UseLoopback(*mm);
        mm->m_encSettings.bMp3Vbr = FALSE;  // 128 kbit/s
        mm->m_tag.strTitle = L"Loopback tone";
        mm->m_tag.strArtist = L"Veltrisco";
        mm->m_tag.strAlbum = L"Tests";
        mm->m_tag.strComment = L"1 kHz";
        const std::string raw = dir.Path("tone.raw");
        WriteRaw(raw, Sine(1000, 0.5, 3.0));
        SinkPlayer tone(raw, vr::harness::kNullSink);
        ASSERT_TRUE(mm->StartMonitor());
        ASSERT_TRUE(WaitForSound(*mm));
        ASSERT_TRUE(mm->StartRecord(dir.WPath("tone.mp3")));
        EXPECT_EQ(mm->m_strFormatName, CString(L"MP3"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(mm->StopRecord());
        tone.Join();
    }

    // The stream and the tag as ffprobe reads them.
    EXPECT_EQ(FfprobeValue(mp3, "stream=codec_name,sample_rate,channels"), "mp3\n44100\n2");
    EXPECT_EQ(FfprobeValue(mp3, "format_tags=title"), "Loopback tone");
    EXPECT_EQ(FfprobeValue(mp3, "format_tags=artist"), "Veltrisco");
    // The sound as ffmpeg decodes it.
    int rc = 0;
    const std::string decoded = dir.Path("decoded.wav");
    const std::string out = e2e::Run("ffmpeg -v error -y -i " + mp3 + " " + decoded, &rc);
    ASSERT_EQ(rc, 0) << out;
    const SoxStat st = SoxStats(decoded);
    EXPECT_NEAR(st.frequency, 1000, 10);
    EXPECT_NEAR(st.rms, 0.5 / std::sqrt(2.0), 0.04);  // with the encoder's padding
    EXPECT_NEAR(st.seconds, 1.5, 0.3);

    // The file list's reader: duration and tag.
    TagRecord tag;
    const CString wpath(std::wstring(mp3.begin(), mp3.end()));
    EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &tag), 1u);
    EXPECT_EQ(tag.strTitle, L"Loopback tone");
    EXPECT_EQ(tag.strAlbum, L"Tests");
    EXPECT_EQ(tag.strComment, L"1 kHz");
    EXPECT_NEAR(static_cast<double>(CFileInfoReader::GetFileDuration(wpath, FALSE)), 1500, 300);

    // Played back into the pipe sink: the same tone, as long as the file.
    ScopedDefaultSink pipe(vr::harness::kPipeSink);
    auto player = MakeEngine();
    const uint64_t offset = vr::harness::PipeSinkOffset();
    ASSERT_TRUE(player->Play(wpath, 0, 0));
    EXPECT_EQ(player->m_strFormatName, CString(L"MP3"));
    EXPECT_EQ(player->m_tag.strArtist, L"Veltrisco");
    EXPECT_EQ(player->GetLength(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return player->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
    EXPECT_TRUE(player->EndPlay());
    EXPECT_EQ(player->GetState(), MEDIA_STOP);
    EXPECT_FALSE(player->IsDecoderOpen());

    Bytes played = SettledPipeSink(offset);
    // Only the sound itself: the silence around it goes.
    size_t from = 0, to = played.size() / 4 * 4;
    while (from < to && !(played[from] | played[from + 1] | played[from + 2] | played[from + 3])) from += 4;
    while (to > from && !(played[to - 4] | played[to - 3] | played[to - 2] | played[to - 1])) to -= 4;
    const Bytes sound(played.begin() + static_cast<long>(from), played.begin() + static_cast<long>(to));
    WriteRaw(dir.Path("played.raw"), sound);
    const SoxStat back = SoxStats("-t raw -e signed -b 16 -r 44100 -c 2 " + dir.Path("played.raw"));
    EXPECT_NEAR(back.frequency, 1000, 10);
    EXPECT_NEAR(back.rms, st.rms, 0.01);
    EXPECT_NEAR(back.seconds, st.seconds, 0.1);
}
