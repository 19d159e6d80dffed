// APE through the engine: the loopback of a tone recorded into APE files at
// each of the engine's compression levels with the tag (written when the
// encoder closes the file), decoded by ffmpeg with its frame CRCs checked,
// read by the file list's reader and played back into the pipe sink.
#include "app/core/FileInfoReader.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

using ApeTest = EngineTest;

}  // namespace

TEST_F(ApeTest, RecordsTheLoopbackIntoApeAtEachLevelWithItsTagAndPlaysItBack) {
    SCOPED_TRACE(PathName());
    for (int levelIndex = 0; levelIndex < 4; ++levelIndex) {
        SCOPED_TRACE(testing::Message() << "level index " << levelIndex);
        const std::string name = "tone" + std::to_string(levelIndex) + ".ape";
        const std::string ape = dir.Path(name);
        {
            auto mm = MakeEngine();
            UseLoopback(*mm);
            mm->m_encSettings.nApeLevelIndex = levelIndex;
            mm->m_tag.strTitle = L"Loopback tone";
            mm->m_tag.strArtist = L"Veltrisco";
            mm->m_tag.strComment = L"1 kHz";
            const std::string raw = dir.Path("tone.raw");
            WriteRaw(raw, Sine(1000, 0.5, 3.0));
            SinkPlayer tone(raw, vr::harness::kNullSink);
            ASSERT_TRUE(mm->StartMonitor());
            ASSERT_TRUE(WaitForSound(*mm));
            mm->SetFilePath(dir.WPath(name));
            ASSERT_TRUE(mm->StartRecord());
            EXPECT_EQ(mm->m_strFormatName, CString(L"APE"));
            EXPECT_EQ(mm->m_nKbps, 44100 * 2 * 16 / 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ASSERT_TRUE(mm->StopRecord());
            tone.Join();
        }

        // The sound as ffmpeg decodes it, every frame's CRC checked.
        int rc = 0;
        const std::string decoded = dir.Path("decoded.wav");
        const std::string out =
            e2e::Run("ffmpeg -v error -y -err_detect crccheck -xerror -i " + ape + " " + decoded, &rc);
        ASSERT_EQ(rc, 0) << out;
        const SoxStat st = SoxStats(decoded);
        EXPECT_NEAR(st.frequency, 1000, 10);
        EXPECT_NEAR(st.seconds, 1.5, 0.3);

        // The file list's reader: duration and tag.
        TagRecord tag;
        const CString wpath(std::wstring(ape.begin(), ape.end()));
        EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &tag), 1u);
        EXPECT_EQ(tag.strTitle, L"Loopback tone");
        EXPECT_EQ(tag.strArtist, L"Veltrisco");
        EXPECT_EQ(tag.strComment, L"1 kHz");
        EXPECT_NEAR(static_cast<double>(CFileInfoReader::GetFileDuration(wpath, FALSE)), 1500, 300);

        if (levelIndex != 3) continue;
        // Played back into the pipe sink: exactly what was recorded.
        ScopedDefaultSink pipe(vr::harness::kPipeSink);
        auto player = MakeEngine();
        const uint64_t offset = vr::harness::PipeSinkOffset();
        player->SetFilePath(wpath);
        ASSERT_TRUE(player->Play(0, 0));
        EXPECT_EQ(player->m_strFormatName, CString(L"APE"));
        EXPECT_EQ(player->m_tag.strTitle, L"Loopback tone");
        EXPECT_EQ(player->GetLength(), 1u);
        EXPECT_TRUE(WaitUntil([&] { return player->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
        player->m_nState = MEDIA_STOP;
        EXPECT_FALSE(player->IsDecoderOpen());
        Bytes played = SettledPipeSink(offset);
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
}
