// Skipping silence keeps every block of a steady tone that is louder than
// the detector's threshold, whatever the tone's phase against the 2 ms
// slices: a 1 kHz tone, whose cycles fit the slices, at 44.1 and 48 kHz,
// through the pipe source.
#include "e2e_util.h"

using namespace e2e;

namespace {

using SilenceSkipTest = EngineTest;

// A 1 kHz tone of the given amplitude, starting at `phase`, with a click
// (one frame at 20000) every 100 ms from 50 ms on: the clicks stand
// `rate / 10` frames apart in a recording that lost nothing, and closer
// where blocks went missing.
Bytes ToneWithClicks(double amplitude, double phase, double seconds) {
    const size_t frames = static_cast<size_t>(seconds * 44100);
    Bytes out(frames * 4);
    for (size_t n = 0; n < frames; ++n) {
        double v = amplitude * std::sin(phase + 2.0 * M_PI * 1000.0 * n / 44100.0);
        if (n >= 2205 && (n - 2205) % 4410 == 0) v = 20000;
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
        for (int c = 0; c < 2; ++c) {
            out[n * 4 + 2 * c] = static_cast<uint8_t>(u & 0xFF);
            out[n * 4 + 2 * c + 1] = static_cast<uint8_t>(u >> 8);
        }
    }
    return out;
}

// The frame index of each click of the left channel: the first frame
// above half the click's height after at least 1000 quieter frames.
std::vector<size_t> Clicks(const Bytes& pcm) {
    std::vector<size_t> at;
    for (size_t f = 0; f * 4 + 2 <= pcm.size(); ++f) {
        int16_t v;
        std::memcpy(&v, &pcm[f * 4], 2);
        if (std::abs(v) > 10000 && (at.empty() || f - at.back() > 1000)) at.push_back(f);
    }
    return at;
}

}  // namespace

TEST_F(SilenceSkipTest, ATone6dBAboveTheThresholdIsNeverDropped) {
    SCOPED_TRACE(PathName());
    // The default sensitivity gives a threshold of 64 on 16-bit samples; a
    // sine's mean magnitude is 2/pi of its amplitude, so this one measures
    // twice the threshold.
    const double amplitude = 2 * 64 * M_PI / 2;
    const double seconds = 2.0;
    const size_t clicks = 20;
    struct Case {
        int rate;
        double phase;
    } cases[] = {{44100, 0.0}, {44100, M_PI / 2}, {48000, 0.0}, {48000, M_PI / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, phase " << c.phase);
        auto mm = MakeEngine();
        UseCaptureSource(*mm, vr::harness::kPipeSource);
        enginetest::EditEncoder(*mm, [&](EncoderSettings& e) { e.nWavSampleRate = c.rate; });
        enginetest::EditSilence(*mm, [&](SilenceSettings& e) {
            e.bSkipSilence = 1;
            e.bSkipOnlyHeader = 0;  // every silent block is left out
        });
        vr::harness::FlushPipeSource();
        const std::string name = "tone" + std::to_string(c.rate) + "-" + std::to_string(c.phase) + ".wav";
        ASSERT_TRUE(mm->StartRecord(dir.WPath(name)));
        const Bytes tone = ToneWithClicks(amplitude, c.phase, seconds);
        vr::harness::WritePipeSourcePaced(tone.data(), tone.size());
        // What the engine may still hold back: a buffer and a block.
        const double expected = seconds * c.rate * 4;
        EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(*mm) + c.rate * 4 / 5 + 4000 > expected; },
                              std::chrono::seconds(3)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(mm->GetSilentBlocks(), 0) << "blocks of the tone were taken for silence";
        ASSERT_TRUE(mm->StopRecord());
        ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete

        const std::vector<size_t> at = Clicks(ReadWavPcm(dir.Path(name)));
        std::ostringstream where;
        for (size_t i = 1; i < at.size(); ++i) {
            const long gap = static_cast<long>(at[i] - at[i - 1]);
            if (std::abs(gap - c.rate / 10) > 2)
                where << "between " << i - 1 << " and " << i << ": " << gap << " frames; ";
        }
        EXPECT_EQ(at.size(), clicks) << where.str();
        EXPECT_TRUE(where.str().empty()) << "audio went missing " << where.str();
    }
}
