// Automatic splits lose nothing: the counting pattern written into the pipe
// source runs on unbroken across the files a time, size or silence limit
// makes (the main window's automation rules drive the engine here, tick by
// tick, as they do in the program).
#include "app/core/MainLogic.h"
#include "app/core/OptionPages.h"
#include "e2e_util.h"

using namespace e2e;

namespace {

// The main window's side of the automation, on a real engine: one file per
// row, file0.wav, file1.wav, ...
class SplitHost : public mainlogic::IAutomationHost {
public:
    SplitHost(enginetest::TestableMediaManager& mm, const ScratchDir& dir) : m_mm(mm), m_dir(dir) {}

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

    static std::string Name(int row) { return "file" + std::to_string(row) + ".wav"; }
    int Files() const { return m_row + 1; }

private:
    enginetest::TestableMediaManager& m_mm;
    const ScratchDir& m_dir;
    int m_row = 0;
};

struct SplitCase {
    const char* name;
    void (*set)(RecordOptionPages&);
    // The sound written: runs of the pattern with silence between them
    // (seconds each, alternating pattern and silence).
    std::vector<double> runs;
};

const SplitCase kCases[] = {
    {"time",
     [](RecordOptionPages& p) {
         p.fileLimitation.EnableLimitation = 1;
         p.fileLimitation.TypeSize = 0;
         p.fileLimitation.TypeTime = 1;
         p.fileLimitation.LimitaionTime = 2;
     },
     {7.0}},
    {"size",
     [](RecordOptionPages& p) {
         p.fileLimitation.EnableLimitation = 1;
         p.fileLimitation.TypeSize = 1;
         p.fileLimitation.LimitaionSize = 250;  // KB, about 1.4 s
     },
     {7.0}},
    {"silence",
     [](RecordOptionPages& p) {
         p.silentDetector.AutoNewRec = 1;
         p.silentDetector.AutoNewRecTime = 1;
     },
     {1.5, 1.6, 1.5, 1.6, 1.5}},
};

class SplitTest : public EngineTest, public testing::WithParamInterface<SplitCase> {};

}  // namespace

TEST_P(SplitTest, ThePatternRunsOnUnbrokenAcrossTheFiles) {
    const SplitCase& c = GetParam();
    SCOPED_TRACE(PathName());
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
    SplitHost host(*mm, dir);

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
        vr::harness::WritePipeSourcePaced(sound.data(), sound.size());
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
    std::vector<Segment> all;
    for (int f = 0; f < host.Files(); ++f) {
        const auto segs = Segments(ReadWavPcm(dir.Path(SplitHost::Name(f))));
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
