// Every encoded format through the engine: the loopback of a tone recorded
// into a file with its tag (MP3's written after the encoder closed the
// file, APE's when it closes it), read back by ffprobe, ffmpeg and the file
// list's reader, and played back into the pipe sink.  One case a format
// (APE once at each of the engine's compression levels, WMA with each
// library the runtime's version chooses: 11.0 and the variant for 8.0).
#include "app/core/FileInfoReader.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

struct FormatCase {
    const char* name;  // the test's name
    const char* file;
    const wchar_t* format;  // the engine's format name
    // Encoder settings beyond the defaults.
    void (*settings)(EncoderSettings& s) = nullptr;
    const wchar_t* title = L"Loopback tone";
    const char* titleUtf8 = "Loopback tone";  // the same as ffprobe prints it
    const wchar_t* album = nullptr;           // none set
    const char* wmfVersion = nullptr;         // WMA: the runtime version whose library is loaded
    int kbps = 0;                             // the stream's kbit/s as the engine shows it; 0: not checked
    int bitrateMode = 0;                      // BITRATE_*; 0: not checked

    // ffprobe: the stream entries, their values and where the tag is;
    // without entries ffprobe is not asked.
    const char* streamEntries = nullptr;
    const char* streamValues = nullptr;
    const char* tagsAt = "format_tags";
    const char* ffmpegArgs = "";  // before the input of the ffmpeg decode
    double rmsTolerance = 0;      // of the decoded sound against the tone's; 0: not checked
    // The reader's duration against the decoded length (30 ms), rather than
    // against 1.5 s (300 ms).
    bool durationAsDecoded = false;
    bool play = true;                // played back into the pipe sink
    double playRmsTolerance = 0.01;  // of the played sound against the decoded
    // The length of the played sound against the reader's duration, rather
    // than against the decoded length.
    bool playLengthAsRead = false;
};

const char* const kStereo = "stream=codec_name,sample_rate,channels";
const wchar_t* const kUnicodeTitle = L"Loopback tone \u00E9\U0001F3B5";
const char* const kUnicodeTitleUtf8 = "Loopback tone \xC3\xA9\xF0\x9F\x8E\xB5";

// APE at the compression level index L; ffmpeg checks every frame's CRC.
template <int L>
void ApeLevel(EncoderSettings& s) {
    s.nApeLevelIndex = L;
}
constexpr FormatCase Ape(const char* name, const char* file, void (*level)(EncoderSettings&), bool play) {
    return {.name = name,
            .file = file,
            .format = L"APE",
            .settings = level,
            .kbps = 44100 * 2 * 16 / 1000,
            .ffmpegArgs = "-err_detect crccheck -xerror ",
            .play = play};
}

// WMA with the library loaded for a runtime version.
constexpr FormatCase Wma(const char* name, const char* version) {
    return {.name = name,
            .file = "tone.wma",
            .format = L"WMA",
            .album = L"T\u00EBsts \u65E5\u672C",
            .wmfVersion = version,
            .kbps = 128,
            .bitrateMode = BITRATE_CBR,
            .streamEntries = "stream=codec_name,sample_rate,channels,bit_rate",
            .streamValues = "wmav2\n44100\n2\n128000",
            .rmsTolerance = 0.04,
            .playRmsTolerance = 0.02,
            .playLengthAsRead = true};
}

const FormatCase kCases[] = {
    {.name = "Mp3",
     .file = "tone.mp3",
     .format = L"MP3",
     .settings = [](EncoderSettings& s) { s.bMp3Vbr = FALSE; },  // 128 kbit/s
     .album = L"Tests",
     .streamEntries = kStereo,
     .streamValues = "mp3\n44100\n2",
     .rmsTolerance = 0.04},  // with the encoder's padding
    {.name = "Ogg",
     .file = "tone.ogg",
     .format = L"OGG",
     .title = kUnicodeTitle,
     .titleUtf8 = kUnicodeTitleUtf8,
     .streamEntries = kStereo,
     .streamValues = "vorbis\n44100\n2",
     .tagsAt = "stream_tags",
     .rmsTolerance = 0.04,
     .durationAsDecoded = true},
    {.name = "Flac",
     .file = "tone.flac",
     .format = L"FLAC",
     .title = kUnicodeTitle,
     .titleUtf8 = kUnicodeTitleUtf8,
     .streamEntries = kStereo,
     .streamValues = "flac\n44100\n2",
     .rmsTolerance = 0.01,
     .durationAsDecoded = true},
    // The highest level is played back too: exactly what was recorded.
    Ape("ApeLevel0", "tone0.ape", ApeLevel<0>, false),
    Ape("ApeLevel1", "tone1.ape", ApeLevel<1>, false),
    Ape("ApeLevel2", "tone2.ape", ApeLevel<2>, false),
    Ape("ApeLevel3", "tone3.ape", ApeLevel<3>, true),
    Wma("WmaRuntime11", "11.0"),
    Wma("WmaRuntime8", "8.0"),
};

// What the pipe sink played after offset, without the silence around it,
// as sox reads it.
SoxStat PlayedSound(ScratchDir& dir, uint64_t offset) {
    Bytes played = SettledPipeSink(offset);
    size_t from = 0, to = played.size() / 4 * 4;
    while (from < to && !(played[from] | played[from + 1] | played[from + 2] | played[from + 3])) from += 4;
    while (to > from && !(played[to - 4] | played[to - 3] | played[to - 2] | played[to - 1])) to -= 4;
    const Bytes sound(played.begin() + static_cast<long>(from), played.begin() + static_cast<long>(to));
    WriteRaw(dir.Path("played.raw"), sound);
    return SoxStats("-t raw -e signed -b 16 -r 44100 -c 2 " + dir.Path("played.raw"));
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatsTest : public EngineTest, public testing::WithParamInterface<FormatCase> {};

}  // namespace

TEST_P(FormatsTest, RecordsTheLoopbackWithItsTagAndPlaysItBack) {
    const FormatCase& c = GetParam();
    SCOPED_TRACE(PathName());
    SCOPED_TRACE(c.name);
    ScopedWmaLibrary wma(c.wmfVersion);
    ASSERT_FALSE(HasFailure());
    const std::string path = dir.Path(c.file);
    {
        auto mm = MakeEngine();
        UseLoopback(*mm);
        if (c.settings) enginetest::EditEncoder(*mm, c.settings);
        enginetest::EditTag(*mm, [&](TagRecord& e) {
            e.strTitle = c.title;
            e.strArtist = L"Veltrisco";
            if (c.album) e.strAlbum = c.album;
            e.strComment = L"1 kHz";
        });
        const std::string raw = dir.Path("tone.raw");
        WriteRaw(raw, Sine(1000, 0.5, 3.0));
        SinkPlayer tone(raw, vr::harness::kNullSink);
        ASSERT_TRUE(mm->StartMonitor());
        ASSERT_TRUE(WaitForSound(*mm));
        ASSERT_TRUE(mm->StartRecord(dir.WPath(c.file)));
        EXPECT_EQ(mm->GetFormatName(), CString(c.format));
        if (c.kbps) {
            EXPECT_EQ(mm->GetKbps(), c.kbps);
        }
        if (c.bitrateMode) {
            EXPECT_EQ(mm->GetBitrateMode(), c.bitrateMode);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(mm->StopRecord());
        ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete
        tone.Stop();
    }

    // The stream and the tag as ffprobe reads them.
    if (c.streamEntries) {
        EXPECT_EQ(FfprobeValue(path, c.streamEntries), c.streamValues);
        EXPECT_EQ(FfprobeValue(path, std::string(c.tagsAt) + "=title"), c.titleUtf8);
        EXPECT_EQ(FfprobeValue(path, std::string(c.tagsAt) + "=artist"), "Veltrisco");
    }
    // The sound as ffmpeg decodes it.
    int rc = 0;
    const std::string decoded = dir.Path("decoded.wav");
    const std::string out = e2e::Run("ffmpeg -v error -y " + std::string(c.ffmpegArgs) + "-i " + path + " " + decoded, &rc);
    ASSERT_EQ(rc, 0) << out;
    const SoxStat st = SoxStats(decoded);
    EXPECT_NEAR(st.frequency, 1000, 10);
    if (c.rmsTolerance > 0) {
        EXPECT_NEAR(st.rms, 0.5 / std::sqrt(2.0), c.rmsTolerance);
    }
    EXPECT_NEAR(st.seconds, 1.5, 0.3);

    // The file list's reader: duration and tag.
    TagRecord tag;
    const CString wpath(dir.WPath(c.file));
    EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &tag), 1u);
    EXPECT_EQ(tag.strTitle, c.title);
    EXPECT_EQ(tag.strArtist, L"Veltrisco");
    if (c.album) {
        EXPECT_EQ(tag.strAlbum, c.album);
    }
    EXPECT_EQ(tag.strComment, L"1 kHz");
    const INT64 ms = CFileInfoReader::GetFileDuration(wpath, FALSE);
    if (c.durationAsDecoded) {
        EXPECT_NEAR(static_cast<double>(ms), st.seconds * 1000, 30);
    } else {
        EXPECT_NEAR(static_cast<double>(ms), 1500, 300);
    }

    if (!c.play) return;
    // Played back into the pipe sink: the same tone, as long as the file.
    ScopedDefaultSink pipe(vr::harness::kPipeSink);
    auto player = MakeEngine();
    const uint64_t offset = vr::harness::PipeSinkOffset();
    ASSERT_TRUE(player->Play(wpath, 0, 0));
    EXPECT_EQ(player->GetFormatName(), CString(c.format));
    EXPECT_EQ(player->GetTag().strTitle, c.title);
    EXPECT_EQ(player->GetTag().strArtist, L"Veltrisco");
    EXPECT_EQ(player->GetLength(), 1u);
    EXPECT_EQ(player->GetLength(), static_cast<UINT>(ms / 1000));
    // The file list reads beside the playback without taking its file.
    TagRecord beside;
    EXPECT_EQ(CFileInfoReader::GetFileDuration(wpath, FALSE), ms);
    EXPECT_EQ(CFileInfoReader::ReadFileInfo(wpath, &beside), static_cast<UINT>(ms / 1000));
    EXPECT_EQ(beside.strTitle, c.title);
    EXPECT_TRUE(player->IsDecoderOpen());
    EXPECT_TRUE(WaitUntil([&] { return player->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
    EXPECT_TRUE(player->EndPlay());
    EXPECT_EQ(player->GetState(), MEDIA_STOP);
    EXPECT_FALSE(player->IsDecoderOpen());
    if (c.wmfVersion) {
        EXPECT_EQ(g_WMCodec.DecodeIsOpen(), FALSE);
    }

    const SoxStat back = PlayedSound(dir, offset);
    EXPECT_NEAR(back.frequency, 1000, 10);
    EXPECT_NEAR(back.rms, st.rms, c.playRmsTolerance);
    EXPECT_NEAR(back.seconds, c.playLengthAsRead ? static_cast<double>(ms) / 1000.0 : st.seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
