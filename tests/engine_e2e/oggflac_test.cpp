// OGG Vorbis and FLAC through the engine: the loopback of a tone recorded
// into each with its tag, read back by ffprobe, ffmpeg and the file list's
// reader, and played back into the pipe sink.
#include "app/core/FileInfoReader.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

using OggFlacTest = EngineTest;

}  // namespace

TEST_F(OggFlacTest, RecordsTheLoopbackWithItsTagAndPlaysItBack) {
    SCOPED_TRACE(PathName());
    const struct {
        const char* file;
        const wchar_t* format;
        const char* codec;
        const char* tags;  // where ffprobe finds the comments
        double rmsTolerance;
    } cases[] = {
        {"tone.ogg", L"OGG", "vorbis", "stream_tags", 0.04},
        {"tone.flac", L"FLAC", "flac", "format_tags", 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.Path(c.file);
        {
            auto mm = MakeEngine();
            UseLoopback(*mm);
            mm->m_tag.strTitle = L"Loopback tone \u00E9\U0001F3B5";
            mm->m_tag.strArtist = L"Veltrisco";
            mm->m_tag.strComment = L"1 kHz";
            const std::string raw = dir.Path("tone.raw");
            WriteRaw(raw, Sine(1000, 0.5, 3.0));
            SinkPlayer tone(raw, vr::harness::kNullSink);
            ASSERT_TRUE(mm->StartMonitor());
            ASSERT_TRUE(WaitForSound(*mm));
            ASSERT_TRUE(mm->StartRecord(dir.WPath(c.file)));
            EXPECT_EQ(mm->m_strFormatName, CString(c.format));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ASSERT_TRUE(mm->StopRecord());
            tone.Join();
        }

        // The stream and the tag as ffprobe reads them.
        EXPECT_EQ(FfprobeValue(path, "stream=codec_name,sample_rate,channels"), std::string(c.codec) + "\n44100\n2");
        EXPECT_EQ(FfprobeValue(path, std::string(c.tags) + "=title"), "Loopback tone \xC3\xA9\xF0\x9F\x8E\xB5");
        EXPECT_EQ(FfprobeValue(path, std::string(c.tags) + "=artist"), "Veltrisco");
        int rc = 0;
        const std::string decoded = dir.Path("decoded.wav");
        const std::string out = e2e::Run("ffmpeg -v error -y -i " + path + " " + decoded, &rc);
        ASSERT_EQ(rc, 0) << out;
        const SoxStat st = SoxStats(decoded);
        EXPECT_NEAR(st.frequency, 1000, 10);
        EXPECT_NEAR(st.rms, 0.5 / std::sqrt(2.0), c.rmsTolerance);
        EXPECT_NEAR(st.seconds, 1.5, 0.3);

        // The file list's reader: duration and tag.
        TagRecord tag;
        const CString wpath(std::wstring(path.begin(), path.end()));
        EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &tag), 1u);
        EXPECT_EQ(tag.strTitle, L"Loopback tone \u00E9\U0001F3B5");
        EXPECT_EQ(tag.strComment, L"1 kHz");
        EXPECT_NEAR(static_cast<double>(CFileInfoReader::GetFileDuration(wpath, FALSE)), st.seconds * 1000, 30);

        // Played back into the pipe sink: the same tone, as long as the file.
        ScopedDefaultSink pipe(vr::harness::kPipeSink);
        auto player = MakeEngine();
        const uint64_t offset = vr::harness::PipeSinkOffset();
        ASSERT_TRUE(player->Play(wpath, 0, 0));
        EXPECT_EQ(player->m_strFormatName, CString(c.format));
        EXPECT_EQ(player->m_tag.strArtist, L"Veltrisco");
        EXPECT_EQ(player->GetLength(), 1u);
        EXPECT_TRUE(WaitUntil([&] { return player->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
        EXPECT_TRUE(player->EndPlay());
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
