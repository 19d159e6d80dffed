// The capture callback: levels, silence, blocks and remainder, filters and
// the encoder, driven with buffers as the capture thread hands them over.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <vector>

#include "engine_fixture.h"

using enginetest::ConstantBlock16;
using enginetest::EngineFixture;
using enginetest::Noise;
using enginetest::Put16;
using enginetest::Sine16;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// While it lives, no file of this process may grow past nBytes: a write
// beyond fails as on a full disk (the signal such a write raises is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t nBytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = nBytes;
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_bSet = false;
};

Bytes Repeat(const Bytes& b, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Stereo 16-bit frames with a constant left and right value.
Bytes StereoConstant(size_t bytes, int left, int right) {
    Bytes b(bytes);
    for (size_t f = 0; f < bytes / 4; ++f) {
        Put16(&b, 2 * f, left);
        Put16(&b, 2 * f + 1, right);
    }
    return b;
}

using CaptureTest = EngineFixture;

}  // namespace

// A buffer of 35280 bytes (a fifth of a second at 44.1 kHz 16-bit stereo)
// gives 100 level points and 10 whole blocks; its 80 spare bytes are kept
// and lead the next buffer.
TEST_F(CaptureTest, LevelsBlocksAndTheKeptRemainder) {
    BeginRecording();
    const Bytes first = StereoConstant(35280, 16384, -8192);
    Feed(first);
    float left[CMediaManager::kLevelPoints], right[CMediaManager::kLevelPoints];
    mm.GetLevels(left, right);  // as the main window reads them
    for (int j = 0; j < 100; ++j) {
        EXPECT_FLOAT_EQ(left[j], 0.5f) << j;
        EXPECT_FLOAT_EQ(right[j], 0.25f) << j;
    }
    EXPECT_EQ(RecordedBytes(), 35200u);
    EXPECT_EQ(mm.GetPendingBytes(), 80u);

    const Bytes second = Noise(35280, 99);
    Feed(second);
    EXPECT_EQ(RecordedBytes(), 70400u);
    EXPECT_EQ(mm.GetPendingBytes(), 160u);

    EXPECT_TRUE(FinishRecording());
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_EQ(RecordedPcm(), Cat({first, second}));  // in order, nothing twice, the remainder flushed
}

TEST_F(CaptureTest, LevelValues) {
    struct Case {
        const char* what;
        int rate, bits, channels;
        Bytes buffer;
        float left0, right0;  // the first point
        int points;           // points set; the rest must be 0
    };
    Bytes lastFrameLoud(35280, 0), firstFrameLoud(35280, 0);
    for (int j = 0; j < 100; ++j) {
        Put16(&lastFrameLoud, static_cast<size_t>(j) * 176 + 87 * 2, 32767);  // left sample of frame 87 of slice j
        Put16(&firstFrameLoud, static_cast<size_t>(j) * 176, 32767);
    }
    Case cases[] = {
        {"less than one slice clears both", 44100, 16, 2, Bytes(300, 0x40), 0, 0, 0},
        {"8-bit mono", 22050, 8, 1, Bytes(4400, 192), 0.5f, 0.5f, 100},
        {"8-bit silence", 22050, 8, 1, Bytes(4400, 128), 0, 0, 100},
        {"40 slices", 44100, 16, 2, StereoConstant(40 * 352, -32768, 32767), 1.0f, 32767.0f / 32768.0f, 40},
        // v := (|x(k)| + v) / 2 frame by frame: the last frame weighs half,
        // the first almost nothing.
        {"smoothing, last frame", 44100, 16, 2, lastFrameLoud, 32767.0f / 2 / 32768.0f, 0, 100},
        {"smoothing, first frame", 44100, 16, 2, firstFrameLoud, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Levels are computed in every state; fill them first so that a
        // clearing shows.
        mm.SetStreamFormat(44100, 16, 2);
        Feed(Noise(35280));
        mm.SetStreamFormat(c.rate, c.bits, c.channels);
        Feed(c.buffer);
        const enginetest::Levels levels = enginetest::LevelsOf(mm);
        EXPECT_NEAR(levels.left[0], c.left0, 1e-6);
        EXPECT_NEAR(levels.right[0], c.right0, 1e-6);
        for (int j = c.points; j < 100; ++j) {
            EXPECT_EQ(levels.left[j], 0.0f) << j;
            EXPECT_EQ(levels.right[j], 0.0f) << j;
        }
        if (c.points == 100) {
            EXPECT_NEAR(levels.left[99], c.left0, 1e-6);
        }
    }
}

// While recording, a buffer of less than one slice only becomes the
// remainder.
TEST_F(CaptureTest, ATinyBufferOnlyWaits) {
    BeginRecording();
    Feed(Bytes(300, 1));
    EXPECT_EQ(mm.GetPendingBytes(), 300u);
    EXPECT_EQ(RecordedBytes(), 0u);
}

TEST_F(CaptureTest, SilenceThresholdTable) {
    const unsigned bits16[] = {1, 3, 8, 23, 64, 181, 512, 1448, 4096, 11585, 32768};
    const unsigned bits8[] = {0, 0, 0, 0, 0, 0, 2, 5, 16, 45, 128};
    for (int k = 0; k <= 10; ++k) {
        enginetest::EditSilence(mm, [&](SilenceSettings& e) { e.nSensitivity = k * 100; });
        mm.SetStreamFormat(mm.GetSampleRate(), 16, mm.GetChannels());
        mm.UpdateSilenceThreshold();
        EXPECT_EQ(mm.GetSilenceThreshold(), bits16[k]) << "16-bit, sensitivity " << k * 100;
        mm.SetStreamFormat(mm.GetSampleRate(), 8, mm.GetChannels());
        mm.UpdateSilenceThreshold();
        EXPECT_EQ(mm.GetSilenceThreshold(), bits8[k]) << "8-bit, sensitivity " << k * 100;
    }
    struct Case {
        int bits, sensitivity;
        unsigned threshold;
    } cases[] = {{8, 533, 0}, {8, 534, 1}, {24, 1000, 0}, {16, 5000, 32768}, {16, -20, 1}};
    for (const Case& c : cases) {
        mm.SetStreamFormat(mm.GetSampleRate(), c.bits, mm.GetChannels());
        enginetest::EditSilence(mm, [&](SilenceSettings& e) { e.nSensitivity = c.sensitivity; });
        mm.UpdateSilenceThreshold();
        EXPECT_EQ(mm.GetSilenceThreshold(), c.threshold) << c.bits << " bits, sensitivity " << c.sensitivity;
    }
}

// With sensitivity 400 and 16-bit samples a slice of constant 63 is quiet
// and one of 64 is not; with 8-bit samples and 533 nothing is ever quiet.
TEST_F(CaptureTest, QuietSlices) {
    struct Case {
        int bits, sensitivity, value;
        bool silent;
    } cases[] = {{16, 400, 63, true}, {16, 400, 64, false}, {16, 400, -63, true}, {16, 400, -64, false},
                 {16, 400, 0, true},  {8, 533, 128, false},  {8, 534, 128, true},  {8, 534, 129, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, value " << c.value);
        enginetest::EditSilence(mm, [&](SilenceSettings& e) { e.nSensitivity = c.sensitivity; });
        BeginRecording(44100, c.bits, 2);
        Bytes block = c.bits == 16 ? ConstantBlock16(c.value) : Bytes(1760, static_cast<uint8_t>(c.value));
        Feed(block);
        EXPECT_EQ(mm.GetSilentBlocks(), c.silent ? 1 : 0);
        EXPECT_EQ(mm.IsSoundHeard(), c.silent ? FALSE : TRUE);
        EXPECT_EQ(mm.IsLastBlockSilent(), c.silent ? TRUE : FALSE);
    }
}

// A block is silent when 9 or 10 of its slices are quiet; one with 8 quiet
// slices counts as sound and resets the run of silence.
TEST_F(CaptureTest, NineQuietSlicesMakeASilentBlock) {
    for (int quiet : {10, 9, 8}) {
        SCOPED_TRACE(testing::Message() << quiet << " quiet slices");
        BeginRecording();
        Feed(ConstantBlock16(0));
        ASSERT_EQ(mm.GetSilentBlocks(), 1);
        Feed(Cat({ConstantBlock16(0, quiet), ConstantBlock16(10000, 10 - quiet)}));
        EXPECT_EQ(mm.GetSilentBlocks(), quiet >= 9 ? 2 : 0);
    }
}

// The skip modes over silent, silent, loud, silent, silent blocks.
TEST_F(CaptureTest, SkipModes) {
    const Bytes s = ConstantBlock16(0), l = ConstantBlock16(5000);
    struct Case {
        const char* what;
        int skip, onlyHeader, newFile;
        int countAfterLeading;  // m_nSilentBlocks after the two leading blocks
        Bytes written;
    } cases[] = {
        {"no skipping", 0, 1, 0, 2, Cat({s, s, l, s, s})},
        {"skip only the leading silence", 1, 1, 0, 0, Cat({l, s, s})},
        {"skip every silent block", 1, 0, 0, 2, l},
        {"new file after silence alone", 0, 1, 1, 0, Cat({s, s, l, s, s})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::EditSilence(mm, [&](SilenceSettings& e) {
            e.bSkipSilence = c.skip;
            e.bSkipOnlyHeader = c.onlyHeader;
            e.bNewFileAfterSilence = c.newFile;
        });
        BeginRecording();
        Feed(s);
        Feed(s);
        EXPECT_EQ(mm.GetSilentBlocks(), c.countAfterLeading);
        Feed(l);
        EXPECT_EQ(mm.GetSilentBlocks(), 0);
        Feed(s);
        Feed(s);
        EXPECT_EQ(mm.GetSilentBlocks(), 2);  // silence after sound always counts
        EXPECT_EQ(RecordedBytes(), c.written.size());  // dropped blocks are not in the length
        EXPECT_TRUE(FinishRecording());
        EXPECT_EQ(RecordedPcm(), c.written);
    }
}

TEST_F(CaptureTest, SilentTimeCountsIn200msUnits) {
    BeginRecording();
    Feed(Repeat(ConstantBlock16(0), 49));  // 0.98 s
    EXPECT_EQ(mm.GetSilentTime(), 4u);
    Feed(ConstantBlock16(0));
    EXPECT_EQ(mm.GetSilentTime(), 5u);
    Feed(ConstantBlock16(3000));
    EXPECT_EQ(mm.GetSilentTime(), 0u);
}

// At the end of a recording the remainder (under 20 ms) is written after
// sound and dropped after silence, unless only leading silence is skipped.
TEST_F(CaptureTest, TheRemainderAtTheEnd) {
    const Bytes s = ConstantBlock16(0), l = ConstantBlock16(5000), rest = Noise(100, 4);
    struct Case {
        const char* what;
        int skip, onlyHeader;
        Bytes last;  // the final buffer: a block and the remainder
        Bytes written;
    } cases[] = {
        {"after sound", 0, 1, Cat({l, rest}), Cat({l, l, rest})},
        {"after silence", 0, 1, Cat({s, rest}), Cat({l, s})},
        {"after silence, leading silence skipped", 1, 1, Cat({s, rest}), Cat({l, s, rest})},
        {"after silence, all silence skipped", 1, 0, Cat({s, rest}), l},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::EditSilence(mm, [&](SilenceSettings& e) {
            e.bSkipSilence = c.skip;
            e.bSkipOnlyHeader = c.onlyHeader;
        });
        BeginRecording();
        Feed(l);
        Feed(c.last);
        EXPECT_EQ(mm.GetPendingBytes(), 100u);
        EXPECT_TRUE(FinishRecording());
        EXPECT_EQ(mm.GetPendingBytes(), 0u);
        EXPECT_EQ(RecordedPcm(), c.written);
    }
}

// ---------------------------------------------------------------------
// Filters

// Results outside the sample range are held at its ends instead of keeping
// their low bits.
TEST(CaptureFilters, ResultsAreClamped) {
    struct Case {
        int bits;
        float gain;
        std::vector<int> in, out;
    } cases[] = {
        {16, 10.0f, {3000, -3000, 5000, -5000, 0}, {30000, -30000, 32767, -32768, 0}},
        {8, 2.0f, {100, 200, 0}, {200, 255, 0}},
        {8, -1.0f, {10, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        Bytes buf;
        for (int v : c.in) {
            if (c.bits == 8) {
                buf.push_back(static_cast<uint8_t>(v));
            } else {
                buf.resize(buf.size() + 2);
                Put16(&buf, buf.size() / 2 - 1, v);
            }
        }
        CMediaManager::ApplyFirstOrderFilter(c.bits, 1, buf.data(), static_cast<UINT>(buf.size()), c.gain, 0.0f, 0.0f, nullptr);
        for (size_t i = 0; i < c.out.size(); ++i) {
            const int got = c.bits == 8 ? buf[i] : enginetest::At16(buf, i);
            EXPECT_EQ(got, c.out[i]) << c.bits << " bits, gain " << c.gain << ", sample " << i;
        }
    }
}

// The transfer functions: c / (s + c) and the shelf (c + 10 s) / (c + s),
// with the cutoff taken as an angular frequency.
TEST(CaptureFilters, FrequencyResponse) {
    const float c = 2.0f * static_cast<float>(M_PI) * 1000.0f;
    auto gain = [&](bool lowPass, double freq, double amp) {
        Bytes in = Sine16(44100, 2, freq, amp, 44100);
        Bytes out = in;
        FirstOrderFilterState st;
        if (lowPass)
            CMediaManager::LowPassFilter(44100, 16, 2, out.data(), static_cast<UINT>(out.size()), c, &st);
        else
            CMediaManager::HighPassFilter(44100, 16, 2, out.data(), static_cast<UINT>(out.size()), c, &st);
        double si = 0, so = 0;
        for (size_t n = 4410; n < 44100; ++n) {
            si += std::pow(enginetest::At16(in, 2 * n), 2);
            so += std::pow(enginetest::At16(out, 2 * n + 1), 2);  // the right channel, filtered on its own
        }
        return std::sqrt(so / si);
    };
    EXPECT_NEAR(gain(true, 100, 0.3), 1.0, 0.02);
    EXPECT_LT(gain(true, 10000, 0.3), 0.15);
    EXPECT_NEAR(gain(false, 30, 0.02), 1.0, 0.05);
    EXPECT_GT(gain(false, 15000, 0.02), 9.0);
    EXPECT_LT(gain(false, 15000, 0.02), 10.5);
}

// While recording, each filter runs once over every byte and carries its
// state from buffer to buffer: the file equals the whole input filtered in
// one go.  With bAuto only the low-pass at half the sample rate runs.
TEST_F(CaptureTest, FiltersRunOnceOverTheStream) {
    Bytes input = Sine16(44100, 2, 440.0, 0.4, 44100);
    const Bytes noise = Noise(input.size(), 5);
    for (size_t i = 0; i < input.size(); i += 2) Put16(&input, i / 2, enginetest::At16(input, i / 2) + (noise[i] - 128) * 8);
    const size_t sizes[] = {10000, 35280, 7776, 4, 35280, 1764, 20000};

    struct Case {
        const char* what;
        int autoOn, lowPass, highPass;
    } cases[] = {{"low and high pass", 0, 1, 1}, {"auto", 1, 1, 1}, {"high pass", 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::EditFilters(mm, [&](FilterSettings& e) {
            e.bAuto = c.autoOn;
            e.bLowPass = c.lowPass;
            e.bHighPass = c.highPass;
            e.nLowPassHz = 3000;
            e.nHighPassHz = 800;
        });
        BeginRecording();
        size_t at = 0;
        for (size_t k = 0; at < input.size(); ++k) {
            const size_t n = std::min(sizes[k % 7], input.size() - at);
            Feed(Bytes(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n)));
            at += n;
        }
        EXPECT_TRUE(FinishRecording());

        Bytes expect = input;
        FirstOrderFilterState lp, hp;
        const auto n = static_cast<UINT>(expect.size());
        if (c.autoOn) {
            CMediaManager::LowPassFilter(44100, 16, 2, expect.data(), n, 22050.0f, &lp);
        } else {
            if (c.lowPass) CMediaManager::LowPassFilter(44100, 16, 2, expect.data(), n, 3000.0f, &lp);
            if (c.highPass) CMediaManager::HighPassFilter(44100, 16, 2, expect.data(), n, 800.0f, &hp);
        }
        const Bytes got = RecordedPcm();
        ASSERT_EQ(got.size(), expect.size());
        EXPECT_TRUE(got == expect);
        EXPECT_FALSE(got == input);
    }
}

// ---------------------------------------------------------------------
// The encoder

// After a failed write nothing more reaches that encoder: the file is
// finished, the failure is visible, what follows is counted as lost, and
// the state stays until the main window stops the recording.
TEST_F(CaptureTest, AFailedWriteEndsTheEncoderNotTheState) {
    const Bytes l = ConstantBlock16(5000);
    BeginRecording();
    {
        // Room for the header and three blocks.
        FileSizeLimit full(44 + 3 * l.size());
        ASSERT_TRUE(full.IsSet());
        for (int i = 0; i < 3; ++i) Feed(l);
        ASSERT_TRUE(WaitWritten());
        EXPECT_FALSE(mm.IsEncodeFailed());
        Feed(l);
        EXPECT_TRUE(WaitEncodeFailed());
        EXPECT_EQ(mm.GetFileError(), EFBIG);  // the reason the main window shows
    }
    EXPECT_EQ(mm.GetState(), MEDIA_RECORD);
    EXPECT_FALSE(mm.IsEncoderOpen());
    EXPECT_EQ(RecordedPcm().size(), 3 * l.size());  // a finished, readable file
    Feed(l);
    Feed(Cat({l, Bytes(100, 1)}));
    EXPECT_EQ(mm.GetPendingBytes(), 0u);  // not even kept for later
    EXPECT_EQ(mm.GetLostFrames(), (3 * l.size() + 100) / 4);

    EXPECT_FALSE(FinishRecording());  // the recording did not succeed
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_EQ(RecordedPcm(), Repeat(l, 3));

    BeginRecording(44100, 16, 2, "next.wav");
    EXPECT_FALSE(mm.IsEncodeFailed());
    EXPECT_EQ(mm.GetFileError(), 0);
    FinishRecording();

    // A file that cannot be made keeps its reason too: its folder is a file.
    mm.SetFilePath(dir.WPath("next.wav") + L"/rec.wav");
    mm.ResetRecordState();
    EXPECT_FALSE(mm.OpenEncoder());
    EXPECT_EQ(mm.GetFileError(), ENOTDIR);
}
