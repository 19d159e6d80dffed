#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ReSampleLib.h"
#include "test_util.h"

using enginetest::At16;
using enginetest::Put16;
using enginetest::Sine16;

namespace {

// Frequency by interpolated zero crossings and RMS level of one channel of
// 16-bit PCM, over frames [from, to).
struct ToneMeasure {
    double freq = 0;
    double rms = 0;
};

ToneMeasure Measure(const std::vector<uint8_t>& pcm, int channels, int rate, size_t from, size_t to) {
    ToneMeasure m;
    double first = -1, last = -1;
    int crossings = 0;
    double sum = 0;
    for (size_t n = from; n < to; ++n) {
        const double a = At16(pcm, n * channels) / 32768.0;
        sum += a * a;
        if (n + 1 < to) {
            const double b = At16(pcm, (n + 1) * channels) / 32768.0;
            if (a < 0 && b >= 0) {  // rising crossing
                const double t = static_cast<double>(n) + a / (a - b);
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
        }
    }
    if (crossings > 1) m.freq = (crossings - 1) * rate / (last - first);
    m.rms = std::sqrt(sum / static_cast<double>(to - from));
    return m;
}

std::vector<uint8_t> ConvertInBlocks(CReSampleLib& rs, const std::vector<uint8_t>& in, int block, int outCapacity) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> dst(static_cast<size_t>(outCapacity));
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
        const bool last = at + static_cast<size_t>(n) >= in.size();
        const int got = rs.Process(in.data() + at, dst.data(), n, last);
        EXPECT_GE(got, 0);
        if (got > 0) out.insert(out.end(), dst.begin(), dst.begin() + got);
    }
    return out;
}

}  // namespace

TEST(ReSampleLib, OpenReportsTheOutputCapacity) {
    struct Case {
        int srcRate, srcBits, srcCh, dstRate, dstBits, dstCh, block, expectBytes;
    } cases[] = {
        // 2 x (8820 x 48000 / 44100 + 1000) frames of 4 bytes.
        {44100, 16, 2, 48000, 16, 2, 35280, 2 * (9600 + 1000) * 4},
        {48000, 16, 2, 44100, 16, 2, 38400, 2 * (8820 + 1000) * 4},
        // Equal rates: 2 x (n + 1000) frames of the target's size.
        {44100, 16, 2, 44100, 8, 1, 35280, 2 * (8820 + 1000) * 1},
        {44100, 24, 6, 48000, 16, 2, 52920, 2 * (3200 + 1000) * 4},
    };
    for (const Case& c : cases) {
        CReSampleLib rs;
        int bytes = -1;
        ASSERT_TRUE(rs.Open(c.srcRate, c.srcBits, c.srcCh, c.dstRate, c.dstBits, c.dstCh, c.block, &bytes, true));
        EXPECT_EQ(bytes, c.expectBytes) << c.srcRate << " -> " << c.dstRate;
        rs.Close();
    }
}

TEST(ReSampleLib, OpenRefusesWhatItCannotConvert) {
    struct Case {
        int srcRate, srcBits, srcCh, dstRate, dstBits, dstCh;
        bool ok;
    } cases[] = {
        {44100, 16, 256, 44100, 16, 8, true},
        {44100, 16, 300, 44100, 16, 2, false},  // 300 source channels
        {44100, 16, 257, 44100, 16, 2, false},
        {44100, 16, 0, 44100, 16, 2, false},
        {44100, 16, 2, 44100, 16, 9, false},
        {44100, 16, 2, 44100, 16, 0, false},
        {44100, 12, 2, 44100, 16, 2, false},  // no such sample width
        {0, 16, 2, 44100, 16, 2, false},
    };
    for (const Case& c : cases) {
        CReSampleLib rs;
        int bytes = 0;
        EXPECT_EQ(rs.Open(c.srcRate, c.srcBits, c.srcCh, c.dstRate, c.dstBits, c.dstCh, 40000, &bytes, true), c.ok)
            << c.srcCh << " -> " << c.dstCh << " channels, " << c.srcBits << " bits";
        EXPECT_EQ(rs.IsOpen(), c.ok);
    }
    CReSampleLib closed;
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(closed.Process(buf.data(), buf.data(), 4, false), -1);
}

// A 1 kHz sine keeps its frequency and stays within 1 dB of its level, both
// ways between 44.1 and 48 kHz, in both converter qualities.
TEST(ReSampleLib, SineKeepsFrequencyAndLevel) {
    struct Case {
        int from, to;
        bool fast;
    } cases[] = {{44100, 48000, true}, {44100, 48000, false}, {48000, 44100, true}, {48000, 44100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (c.fast ? " fast" : " high quality"));
        const int frames = c.from * 2;
        const auto in = Sine16(c.from, 2, 1000.0, 0.5, frames);
        const int block = c.from / 5 * 4;  // 200 ms of stereo 16-bit
        CReSampleLib rs;
        int cap = 0;
        ASSERT_TRUE(rs.Open(c.from, 16, 2, c.to, 16, 2, block, &cap, c.fast));
        const auto out = ConvertInBlocks(rs, in, block, cap);
        const size_t outFrames = out.size() / 4;
        EXPECT_NEAR(static_cast<double>(outFrames), frames * static_cast<double>(c.to) / c.from, 64.0);

        const ToneMeasure m = Measure(out, 2, c.to, c.to / 4, c.to * 7 / 4);
        const ToneMeasure ref = Measure(in, 2, c.from, c.from / 4, c.from * 7 / 4);
        EXPECT_NEAR(m.freq, 1000.0, 0.5);
        EXPECT_LT(std::fabs(20.0 * std::log10(m.rms / ref.rms)), 1.0);
        // Both channels were converted alike.
        for (size_t n = 1000; n < outFrames; n += 997) EXPECT_EQ(At16(out, 2 * n), At16(out, 2 * n + 1));
    }
}

TEST(ReSampleLib, SampleWidthsConvert) {
    struct Case {
        int srcBits, dstBits;
        std::vector<uint8_t> in, out;
    } cases[] = {
        // 8-bit 200 is (200 - 128) / 128 = 0.5625 of full scale: 18432.
        {8, 16, {200}, {0x00, 0x48}},
        {16, 8, {0xFF, 0x7F}, {255}},        // 32767
        {16, 8, {0x00, 0x80}, {0}},          // -32768
        {16, 24, {0x34, 0x12}, {0x00, 0x34, 0x12}},
        {16, 32, {0x34, 0x12}, {0x00, 0x00, 0x34, 0x12}},
        {24, 16, {0x00, 0x00, 0x80}, {0x00, 0x80}},  // -2^23
        {32, 16, {0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0x7F}},  // 1.0 gives 32767, no wrap
        {32, 24, {0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0x7F}},
        {32, 8, {0xFF, 0xFF, 0xFF, 0x7F}, {255}},
        {16, 32, {0xFF, 0x7F}, {0x00, 0x00, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        CReSampleLib rs;
        int cap = 0;
        ASSERT_TRUE(rs.Open(44100, c.srcBits, 1, 44100, c.dstBits, 1, 64, &cap, true));
        std::vector<uint8_t> dst(static_cast<size_t>(cap));
        const int got = rs.Process(c.in.data(), dst.data(), static_cast<int>(c.in.size()), true);
        ASSERT_EQ(got, static_cast<int>(c.out.size())) << c.srcBits << " -> " << c.dstBits;
        EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + got), c.out) << c.srcBits << " -> " << c.dstBits;
    }
}

// The channel table through Process (WAVE channel order in and out).
TEST(ReSampleLib, ChannelMixing) {
    auto convert = [](int srcCh, int dstCh, const std::vector<int>& frame) {
        CReSampleLib rs;
        int cap = 0;
        EXPECT_TRUE(rs.Open(44100, 16, srcCh, 44100, 16, dstCh, 2 * srcCh * 16, &cap, true));
        std::vector<uint8_t> in(static_cast<size_t>(srcCh) * 2);
        for (int c = 0; c < srcCh; ++c) Put16(&in, static_cast<size_t>(c), frame[static_cast<size_t>(c)]);
        std::vector<uint8_t> out(static_cast<size_t>(cap));
        const int got = rs.Process(in.data(), out.data(), static_cast<int>(in.size()), true);
        EXPECT_EQ(got, dstCh * 2);
        std::vector<int> r;
        for (int c = 0; c < dstCh; ++c) r.push_back(At16(out, static_cast<size_t>(c)));
        return r;
    };
    const int v = 19661;  // 0.6 of full scale

    // Mono to stereo duplicates the channel.
    EXPECT_EQ(convert(1, 2, {v}), (std::vector<int>{v, v}));

    // 5.1 (FL FR FC LFE BL BR) to stereo: divisor 3; the surrounds stay on
    // their own side and the low-frequency channel goes to both.
    const int front = static_cast<int>(0.6f / 3.0f * 32768.0f);
    const int surround = static_cast<int>(0.7f * 0.6f / 3.0f * 32768.0f);
    const int lfe = static_cast<int>(0.6f * 0.6f / 3.0f * 32768.0f);
    auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << "channel " << i;
    };
    near(convert(6, 2, {v, 0, 0, 0, 0, 0}), {front, 0});
    near(convert(6, 2, {0, 0, 0, 0, v, 0}), {surround, 0});  // back left
    near(convert(6, 2, {0, 0, 0, 0, 0, v}), {0, surround});  // back right
    near(convert(6, 2, {0, 0, 0, v, 0, 0}), {lfe, lfe});

    // Stereo to 5.1: the left input reaches FL, half the centre, BL and
    // (as the mean of the five) the low-frequency channel; nothing reaches
    // the right side.
    near(convert(2, 6, {v, 0}), {v, 0, v / 2, v / 2, v, 0});
}

// The mixer's rows for sources and targets that the common layouts do not
// reach, in the mixer's own channel order.
TEST(ReSampleLib, MixerTable) {
    struct Case {
        int n, m;
        std::vector<float> in, out;
    } cases[] = {
        {2, 1, {1.0f, 0.5f}, {0.75f}},
        {6, 1, {1, 1, 1, 1, 1, 1}, {1.0f}},  // (3 + 0.7 x 3) / (3 + 0.7 x 3)
        {3, 2, {1, 0, 1}, {1.0f, 0.7f / 1.7f}},
        {4, 3, {1, 0, 0, 0}, {1 / 1.7f, 0, 0.5f / 1.7f}},
        {7, 2, {0, 0, 0, 0, 0, 1, 0}, {0.5f / 2.9f, 0}},
        {8, 2, {0, 0, 0, 0, 0, 0, 0, 1}, {0.6f / 3.5f, 0.6f / 3.5f}},
        {7, 4, {1, 0, 0, 0, 0, 0, 0}, {1 / 2.3f, 0, 0, 0}},
        {6, 5, {0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0}},
        {10, 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f}},
        {7, 8, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1 / 7.0f}},
        {8, 6, {0, 0, 0, 0, 0, 0, 0, 1}, {0.5f / 2.5f, 0.5f / 2.5f, 0.5f / 2.5f, 0.5f / 2.5f, 0.5f / 2.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        float out[8] = {};
        CReSampleLib::MixFrame(c.in.data(), c.n, out, c.m);
        for (int k = 0; k < c.m; ++k)
            EXPECT_NEAR(out[k], c.out[static_cast<size_t>(k)], 1e-5) << c.n << " -> " << c.m << ", target " << k;
    }
}

// Input larger than the declared block is converted, not dropped, and a
// frame split between two calls comes out whole.
TEST(ReSampleLib, NoInputIsLost) {
    {
        CReSampleLib rs;
        int cap = 0;
        ASSERT_TRUE(rs.Open(44100, 16, 2, 44100, 16, 2, 400, &cap, true));
        const auto in = Sine16(44100, 2, 440.0, 0.3, 5000);  // 50 times the block
        std::vector<uint8_t> out(in.size());
        EXPECT_EQ(rs.Process(in.data(), out.data(), static_cast<int>(in.size()), true), static_cast<int>(in.size()));
        EXPECT_EQ(out, in);
    }
    {
        CReSampleLib rs;
        int cap = 0;
        ASSERT_TRUE(rs.Open(44100, 16, 2, 48000, 16, 2, 4000, &cap, true));
        const auto in = Sine16(44100, 2, 440.0, 0.3, 20000);  // 20 times the block
        std::vector<uint8_t> out(in.size() * 2);
        const int got = rs.Process(in.data(), out.data(), static_cast<int>(in.size()), true);
        EXPECT_NEAR(got / 4, 20000 * 48000.0 / 44100.0, 64.0);
    }
    {
        CReSampleLib rs;
        int cap = 0;
        ASSERT_TRUE(rs.Open(44100, 16, 2, 44100, 16, 2, 400, &cap, true));
        const std::vector<uint8_t> in = {1, 0, 2, 0, 3, 0, 4, 0};
        std::vector<uint8_t> out(static_cast<size_t>(cap));
        EXPECT_EQ(rs.Process(in.data(), out.data(), 6, false), 4);
        EXPECT_EQ(rs.Process(in.data() + 6, out.data() + 4, 2, true), 4);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), in);
    }
}
