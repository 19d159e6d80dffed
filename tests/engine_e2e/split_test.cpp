// Automatic splits lose nothing, in every format: the counting pattern
// written into the pipe source runs on unbroken across the files a time,
// size or silence limit makes (the main window's automation rules drive the
// engine here, tick by tick, as they do in the program).  The lossless
// formats give the pattern back exactly, with no frame missing or twice;
// every file of a lossy format is read by ffprobe, and their lengths add up
// to the sound written.
#include "app/core/MainLogic.h"
#include "app/core/OptionPages.h"
#include "e2e_util.h"
#include "platform/text.h"

using namespace e2e;

namespace {

// The main window's side of the automation, on a real engine: one file per
// row, file0.<ext>, file1.<ext>, ...
class SplitHost : public mainlogic::IAutomationHost {
public:
    SplitHost(enginetest::TestableMediaManager& mm, const ScratchDir& dir, std::string ext)
        : m_mm(mm), m_dir(dir), m_ext(std::move(ext)) {}

    int EngineState() override { return m_mm.GetState(); }
    UINT SilentTime() override { return m_mm.GetSilentTime(); }
    int ActiveRow() override { return m_row; }
    void SetActiveSize(DWORD) override {}
    void SetActiveDuration(UINT) override {}
    void StopSession() override { EXPECT_TRUE(m_mm.StopRecord()); }
    void RecordNextFile(int row) override {
        m_row = row;
        EXPECT_TRUE(m_mm.StartRecord(m_dir.WPath(Name(row)))) << "file " << row;
    }
    bool ScheduleRunning() override { return false; }
    void StopScheduledRecording() override {}
    void KeepCaptureForNextFile() override { m_mm.KeepCaptureForNextFile(); }

    std::string Name(int row) const { return "file" + std::to_string(row) + "." + m_ext; }
    int Files() const { return m_row + 1; }

private:
    enginetest::TestableMediaManager& m_mm;
    const ScratchDir& m_dir;
    std::string m_ext;
    int m_row = 0;
};

struct SplitCase {
    const char* name;
    const char* ext;
    void (*set)(RecordOptionPages&);
    // The sound written: runs of the pattern with silence between them
    // (seconds each, alternating pattern and silence).
    std::vector<double> runs;
    bool lossless = false;
    const char* wmfVersion = nullptr;  // WMA: the runtime whose library is loaded
};

void TimeLimit(RecordOptionPages& p, UINT seconds) {
    p.fileLimitation.EnableLimitation = 1;
    p.fileLimitation.TypeSize = 0;
    p.fileLimitation.TypeTime = 1;
    p.fileLimitation.LimitaionTime = seconds;
}
void SizeLimit(RecordOptionPages& p, UINT kb) {
    p.fileLimitation.EnableLimitation = 1;
    p.fileLimitation.TypeSize = 1;
    p.fileLimitation.LimitaionSize = kb;
}
void SilenceLimit(RecordOptionPages& p) {
    p.silentDetector.AutoNewRec = 1;
    p.silentDetector.AutoNewRecTime = 1;
}

const std::vector<double> kSilences = {1.5, 1.6, 1.5, 1.6, 1.5};

// A time limit of a second over 3.5 s of sound, for a format.
SplitCase ByTime(const char* name, const char* ext, bool lossless, const char* wmf = nullptr) {
    return {name, ext, [](RecordOptionPages& p) { TimeLimit(p, 1); }, {3.5}, lossless, wmf};
}

const SplitCase kCases[] = {
    {"WavTime", "wav", [](RecordOptionPages& p) { TimeLimit(p, 2); }, {7.0}, true},
    {"WavSize", "wav", [](RecordOptionPages& p) { SizeLimit(p, 250); }, {7.0}, true},  // about 1.4 s
    {"WavSilence", "wav", SilenceLimit, kSilences, true},
    ByTime("FlacTime", "flac", true),
    ByTime("ApeTime", "ape", true),
    ByTime("Mp3Time", "mp3", false),
    ByTime("OggTime", "ogg", false),
    ByTime("WmaTime", "wma", false, "11.0"),
    // 128 kbit/s: about 1.5 s a file.
    {"WmaSize", "wma", [](RecordOptionPages& p) { SizeLimit(p, 24); }, {5.0}, false, "11.0"},
    {"FlacSilence", "flac", SilenceLimit, kSilences, true},
};

// A file's sound as 16-bit stereo PCM at 44.1 kHz, decoded by ffmpeg.
Bytes DecodedPcm(const ScratchDir& dir, const std::string& file) {
    const std::string raw = dir.Path(file + ".raw");
    int rc = 0;
    const std::string out =
        Run("ffmpeg -v error -y -i " + dir.Path(file) + " -f s16le -acodec pcm_s16le -ar 44100 -ac 2 " + raw, &rc);
    EXPECT_EQ(rc, 0) << file << ": " << out;
    std::ifstream f(raw, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public EngineTest, public testing::WithParamInterface<SplitCase> {};

}  // namespace

TEST_P(SplitTest, ThePatternRunsOnUnbrokenAcrossTheFiles) {
    const SplitCase& c = GetParam();
    SCOPED_TRACE(PathName());
    ScopedWmaLibrary wma(c.wmfVersion);
    ASSERT_FALSE(HasFailure());
    auto mm = MakeEngine();
    UseCaptureSource(*mm, vr::harness::kPipeSource);
    RecordOptionPages pages;
    c.set(pages);
    EncoderSettings enc = mm->GetEncoderSettings();
    SilenceSettings silence = mm->GetSilenceSettings();
    FilterSettings filters = mm->GetFilterSettings();
    mainlogic::CopyPagesToEngine(pages, enc, silence, filters);
    filters.bAuto = 0;
    mm->SetEncoderSettings(enc);
    mm->SetSilenceSettings(silence);
    mm->SetFilterSettings(filters);
    SplitHost host(*mm, dir, c.ext);

    // The sound: the pattern numbers its frames across the silences.
    Bytes sound;
    size_t patternFrames = 0;
    for (size_t i = 0; i < c.runs.size(); ++i) {
        const auto frames = static_cast<size_t>(c.runs[i] * 44100);
        if (i % 2 == 0) {
            const Bytes run = CountingPattern(patternFrames + frames);
            sound.insert(sound.end(), run.begin() + static_cast<std::ptrdiff_t>(patternFrames * 4), run.end());
            patternFrames += frames;
        } else {
            sound.insert(sound.end(), frames * 4, 0);
        }
    }

    vr::harness::FlushPipeSource();
    host.RecordNextFile(0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        try {
            vr::harness::WritePipeSourcePaced(sound.data(), sound.size());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the take ended early: " << e.what();
        }
        written = true;
    });
    // The main window's tick, every 200 ms, until all was written and has
    // come through.
    UINT endTicks = 0;
    int quietTicks = 0;
    ULONGLONG last = 0;
    while (quietTicks < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        mainlogic::ApplyAutomation(host, pages, mm->GetLength(), 0, mm->GetFileSize(), endTicks);
        const ULONGLONG now = RecordedBytes(*mm);
        quietTicks = written && now == last ? quietTicks + 1 : 0;
        last = now;
    }
    writer.join();
    ASSERT_TRUE(mm->StopRecord());
    ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete

    ASSERT_GE(host.Files(), 3) << "the " << c.name << " limit split too seldom";
    std::vector<CRecordWriter::Report> reports;
    mm->CollectFinishedTakes(&reports);
    ASSERT_EQ(reports.size(), static_cast<size_t>(host.Files()));
    for (const CRecordWriter::Report& r : reports) {
        EXPECT_TRUE(r.bClosed) << PathToUtf8(r.strPath);
        EXPECT_EQ(r.llLostFrames, 0u) << PathToUtf8(r.strPath);
    }
    if (!c.lossless) {
        // Every file is whole, and together they hold the take.  The last
        // may hold nothing: a file's size shows with its syncs, so a size
        // limit may split once more after the sound ended.
        double seconds = 0;
        std::string lengths;
        for (int f = 0; f < host.Files(); ++f) {
            const std::string d = FfprobeValue(dir.Path(host.Name(f)), "format=duration");
            if (f + 1 < host.Files()) {
                EXPECT_GT(std::atof(d.c_str()), 0.1) << "file " << f << " holds no sound";
            }
            seconds += std::atof(d.c_str());
            lengths += d + " ";
        }
        EXPECT_NEAR(seconds, static_cast<double>(sound.size()) / kBytesPerSecond, 0.05 * host.Files())
            << "the files' lengths: " << lengths;
        return;
    }
    std::vector<Segment> all;
    for (int f = 0; f < host.Files(); ++f) {
        const std::string name = host.Name(f);
        const auto segs = Segments(c.ext == std::string("wav") ? ReadWavPcm(dir.Path(name)) : DecodedPcm(dir, name));
        EXPECT_FALSE(segs.empty()) << "file " << f << " holds none of the pattern";
        for (const auto& s : segs) {
            if (!all.empty() && all.back().first + all.back().count == s.first)
                all.back().count += s.count;
            else
                all.push_back(s);
        }
    }
    ASSERT_EQ(all.size(), 1u) << "the pattern is broken: " << Describe(all);
    EXPECT_EQ(all[0].first, 0u);
    EXPECT_EQ(all[0].count, patternFrames);
}

INSTANTIATE_TEST_SUITE_P(Limits, SplitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });
