// The engine monitors and records through the capture thread against the
// harness's daemon: levels of a tone in the loopback, a loopback recording
// checked by sox, and the pipe source recorded byte for byte across a
// pause.
#include "e2e_util.h"

using namespace e2e;

namespace {

using RecordTest = EngineTest;

}  // namespace

// The monitor's level arrays follow a tone played into the null sink: a
// tone three times as loud shows levels three times as high.
TEST_F(RecordTest, MonitorLevelsFollowAToneInTheLoopback) {
    SCOPED_TRACE(PathName());
    auto mm = MakeEngine();
    UseLoopback(*mm);
    ASSERT_TRUE(mm->StartMonitor());
    EXPECT_EQ(mm->GetState(), MEDIA_MONITOR);
    EXPECT_DOUBLE_EQ(MeanLevel(*mm), 0.0);  // nothing plays: no data, no levels

    // A frequency that does not fit the 2 ms slices, so that the slices end
    // at every phase of it.
    double levels[2] = {};
    const double amps[2] = {0.2, 0.6};
    for (int i = 0; i < 2; ++i) {
        const std::string raw = dir.Path("tone" + std::to_string(i) + ".raw");
        WriteRaw(raw, Sine(1013, amps[i], 1.2));
        SinkPlayer tone(raw, vr::harness::kNullSink);
        // The highest mean over the buffers while the tone plays: the
        // buffers at its start and end hold part of it only.
        while (!tone.Done()) {
            levels[i] = std::max(levels[i], MeanLevel(*mm));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        tone.Join();
        ASSERT_EQ(tone.Rc(), 0) << tone.Output();
    }
    Stop(*mm);
    EXPECT_EQ(mm->GetState(), MEDIA_STOP);
    // The smoothed magnitude at a slice's end averages about 2/pi of the
    // amplitude.
    EXPECT_NEAR(levels[0], 0.2 * 2 / M_PI, 0.03);
    EXPECT_NEAR(levels[1], 0.6 * 2 / M_PI, 0.08);
    EXPECT_NEAR(levels[1] / levels[0], 3.0, 0.3);
}

// A tone in the loopback recorded into WAV keeps its frequency and level,
// and the file is as long as the recording ran, within one buffer.
TEST_F(RecordTest, RecordsTheLoopbackOfAToneIntoWav) {
    SCOPED_TRACE(PathName());
    auto mm = MakeEngine();
    UseLoopback(*mm);
    const std::string raw = dir.Path("tone.raw");
    // Long enough to outlast the wait for the monitor and the recording on a
    // loaded machine: a tone that ends early puts silence into the file.
    WriteRaw(raw, Sine(1000, 0.5, 6.0));
    SinkPlayer tone(raw, vr::harness::kNullSink);
    // The tone flows once the monitor shows it; the recording stops the
    // monitor first.
    ASSERT_TRUE(mm->StartMonitor());
    ASSERT_TRUE(WaitForSound(*mm));

    const auto t0 = Clock::now();
    ASSERT_TRUE(mm->StartRecord(dir.WPath("loop.wav")));
    EXPECT_EQ(mm->GetState(), MEDIA_RECORD);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(mm->GetLength(), 1u);  // whole seconds recorded so far (1.8 s at least)
    ASSERT_FALSE(tone.Done()) << "the tone ended before the recording stopped";
    ASSERT_TRUE(mm->StopRecord());
    ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete
    const double ran = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(mm->GetState(), MEDIA_STOP);
    tone.Stop();

    const SoxStat st = SoxStats(dir.Path("loop.wav"));
    EXPECT_NEAR(st.frequency, 1000, 10);
    EXPECT_NEAR(st.rms, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(st.seconds, ran, 0.2) << "the recording ran " << ran << " s";
}

// What is written into the pipe source lands in the WAV file byte for
// byte: no gap, no repeat, and a pause in the middle loses nothing of what
// came before or after it.
TEST_F(RecordTest, RecordsThePipeSourceByteForByteAcrossAPause) {
    SCOPED_TRACE(PathName());
    auto mm = MakeEngine();
    UseCaptureSource(*mm, vr::harness::kPipeSource);
    vr::harness::FlushPipeSource();
    ASSERT_TRUE(mm->StartRecord(dir.WPath("mic.wav")));

    const Bytes first = Noise(44100, 1);        // 1 s
    const Bytes second = Noise(44100 * 3 / 4, 2);  // 0.75 s
    // What the engine may still hold back: the rest of a buffer (the audio
    // client hands over whole buffers only) and the last incomplete block.
    const size_t held = kBytesPerSecond / 5 + kBlockBytes;
    vr::harness::WritePipeSourcePaced(first.data(), first.size());
    EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(*mm) + held > first.size(); }, std::chrono::seconds(3)))
        << RecordedBytes(*mm);
    // Everything written has reached the capture before it pauses.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(mm->PauseRecord());
    EXPECT_EQ(mm->GetState(), MEDIA_RECORD_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(mm->ResumeRecord());
    EXPECT_EQ(mm->GetState(), MEDIA_RECORD);
    vr::harness::WritePipeSourcePaced(second.data(), second.size());
    const size_t total = first.size() + second.size();
    EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(*mm) + held > total; }, std::chrono::seconds(3)))
        << RecordedBytes(*mm);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(mm->StopRecord());
    ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete

    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    const Bytes got = ReadWavPcm(dir.Path("mic.wav"));
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the recording differs from what was written";
}
