// The engine plays WAV files through the playback thread into the
// harness's pipe sink, which records what it played: the whole file to its
// very end, a range exactly, pause and resume without loss, and seeks that
// land on their frame.
#include "e2e_util.h"

using namespace e2e;

namespace {

// The engine plays to the default sink: the pipe sink for these tests.
class PlayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_sink = std::make_unique<ScopedDefaultSink>(vr::harness::kPipeSink);
        mm = MakeEngine();
    }
    void TearDown() override {
        if (mm) Stop(*mm);
        mm.reset();
        m_sink.reset();
    }

    // A WAV file of the counting pattern.
    std::string PatternFile(double seconds, const char* name = "pattern.wav") {
        const std::string path = dir.Path(name);
        m_frames = static_cast<size_t>(seconds * 44100);
        WriteWav(path, CountingPattern(m_frames));
        return path;
    }

    // Plays until the engine reports the end (as the main window sees it)
    // and returns how long that took.
    double PlayToTheEnd(const std::string& path, __int64 startMs, __int64 endMs) {
        const auto t0 = Clock::now();
        if (!mm->Play(CString(std::wstring(path.begin(), path.end())), startMs, endMs)) {
            ADD_FAILURE() << "Play failed";
            return 0;
        }
        EXPECT_EQ(mm->GetState(), MEDIA_PLAY);
        EXPECT_TRUE(WaitUntil([&] { return mm->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_TRUE(mm->IsEndOfData());
        EXPECT_TRUE(mm->EndPlay());  // as the main window does
        return took;
    }

    std::unique_ptr<enginetest::TestableMediaManager> mm;
    size_t m_frames = 0;

private:
    std::unique_ptr<ScopedDefaultSink> m_sink;
};

}  // namespace

// The whole file comes out of the sink byte for byte, to its very end,
// and the end is reported only once it has played.
TEST_F(PlayTest, PlaysAWavFileByteForByteToItsEnd) {
    SCOPED_TRACE(PathName());
    const std::string path = PatternFile(1.5);
    const uint64_t offset = vr::harness::PipeSinkOffset();
    const double took = PlayToTheEnd(path, 0, 0);
    EXPECT_GE(took, 1.5 - 0.1);  // the sink plays in real time
    EXPECT_EQ(mm->GetPosition(), 0u);

    const Bytes played = PlayedThrough(offset, m_frames - 1);
    const Bytes expected = CountingPattern(m_frames);
    size_t foreign = 0;
    const auto segs = Segments(played, &foreign);
    EXPECT_EQ(foreign, 0u);
    ASSERT_EQ(segs.size(), 1u) << Describe(segs);
    EXPECT_EQ(segs[0].first, 0u);
    EXPECT_EQ(segs[0].count, m_frames);
}

// A range plays exactly its span.
TEST_F(PlayTest, PlaysARangeExactly) {
    SCOPED_TRACE(PathName());
    const std::string path = PatternFile(1.5);
    const uint64_t offset = vr::harness::PipeSinkOffset();
    PlayToTheEnd(path, 250, 1000);
    const auto segs = Segments(PlayedThrough(offset, 44100 - 1));
    ASSERT_EQ(segs.size(), 1u) << Describe(segs);
    EXPECT_EQ(segs[0].first, 44100u / 4);
    EXPECT_EQ(segs[0].count, 44100u * 3 / 4);
}

// A pause holds the sound where it is, a seek during the pause keeps the
// player paused, and after the resume the file goes on from the frame the
// seek named, to the end.
TEST_F(PlayTest, PauseSeekWhilePausedAndResume) {
    SCOPED_TRACE(PathName());
    const std::string path = PatternFile(2.0);
    const uint64_t offset = vr::harness::PipeSinkOffset();
    ASSERT_TRUE(mm->Play(dir.WPath("pattern.wav"), 0, 0));
    EXPECT_EQ(mm->GetLength(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(mm->PausePlay());
    EXPECT_EQ(mm->GetState(), MEDIA_PLAY_PAUSE);

    // Nothing more plays while paused (what the sink had taken already
    // comes out first).
    auto playedFrames = [&] {
        size_t n = 0;
        for (const auto& g : Segments(vr::harness::ReadPipeSink(offset))) n += g.count;
        return n;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const size_t atPause = playedFrames();
    EXPECT_GT(atPause, 0u);
    mm->SeekPlay(3, 4);  // 75 %
    EXPECT_EQ(mm->GetState(), MEDIA_PLAY_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(playedFrames(), atPause) << "sound came out during the pause";
    EXPECT_FALSE(mm->IsPlayEnded());

    ASSERT_TRUE(mm->ResumePlay());
    EXPECT_EQ(mm->GetState(), MEDIA_PLAY);
    EXPECT_TRUE(WaitUntil([&] { return mm->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
    EXPECT_TRUE(mm->EndPlay());

    // What was queued before the seek plays first, then the file goes on
    // from exactly 75 %.
    const auto segs = Segments(PlayedThrough(offset, m_frames - 1));
    ASSERT_EQ(segs.size(), 2u) << Describe(segs);
    EXPECT_EQ(segs[0].first, 0u);
    EXPECT_GE(segs[0].count, 44100u / 2 - 4410);
    EXPECT_EQ(segs[1].first, m_frames * 3 / 4);
    EXPECT_EQ(segs[1].first + segs[1].count, m_frames);
}

// A seek while playing jumps to its frame and playback goes on to the end.
TEST_F(PlayTest, SeekWhilePlaying) {
    SCOPED_TRACE(PathName());
    const std::string path = PatternFile(2.0);
    const uint64_t offset = vr::harness::PipeSinkOffset();
    ASSERT_TRUE(mm->Play(dir.WPath("pattern.wav"), 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    mm->SeekPlay(50, 100);
    EXPECT_EQ(mm->GetState(), MEDIA_PLAY);
    EXPECT_TRUE(WaitUntil([&] { return mm->IsPlayEnded() == TRUE; }, std::chrono::seconds(10)));
    EXPECT_TRUE(mm->EndPlay());

    const auto segs = Segments(PlayedThrough(offset, m_frames - 1));
    ASSERT_EQ(segs.size(), 2u) << Describe(segs);
    EXPECT_EQ(segs[0].first, 0u);
    EXPECT_EQ(segs[1].first, m_frames / 2);
    EXPECT_EQ(segs[1].first + segs[1].count, m_frames);
}

// Stop ends playback at once, also while paused; the engine is idle and a
// new playback starts at once.
TEST_F(PlayTest, StopWhilePausedAndPlayAgain) {
    SCOPED_TRACE(PathName());
    PatternFile(2.0);
    ASSERT_TRUE(mm->Play(dir.WPath("pattern.wav"), 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(mm->PausePlay());
    const auto t0 = Clock::now();
    ASSERT_TRUE(mm->StopPlay());
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(mm->GetState(), MEDIA_STOP);
    EXPECT_FALSE(mm->IsDecoderOpen());
    EXPECT_EQ(mm->GetPosition(), 0u);

    const uint64_t offset = vr::harness::PipeSinkOffset();
    PlayToTheEnd(dir.Path("pattern.wav"), 1500, 0);
    const auto segs = Segments(PlayedThrough(offset, m_frames - 1));
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.back().first, 44100u * 3 / 2) << Describe(segs);
    EXPECT_EQ(segs.back().first + segs.back().count, m_frames);
}
