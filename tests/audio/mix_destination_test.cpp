// The recording destination of several sources: the sum of its lines
// (saturating, a stopped line counted as silence, bounded), and the
// destination itself over the fake backend (its mixer, its wave-in device,
// the marks reaching a running capture).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio_test_util.h"
#include "engine/AdMixer.h"
#include "platform/audio/backend.h"
#include "platform/audio/linemix.h"
#include "tests/fakes/audio/fakeaudio.h"

using namespace audiotest;
using vraudio::LineMix;
using vraudio::PcmFormat;

namespace {

// Sample values as doubles of the container: 8-bit centred on 0, 24 in 32
// left-justified, float as is.
void PutSample(const PcmFormat& f, double v, BYTE* p) {
    if (f.isFloat) {
        const float x = static_cast<float>(v);
        std::memcpy(p, &x, 4);
        return;
    }
    const auto n = static_cast<int32_t>(v);
    if (f.bits == 8) {
        p[0] = static_cast<BYTE>(n + 128);
    } else {
        for (int i = 0; i < f.bits / 8; ++i) p[i] = static_cast<BYTE>(static_cast<uint32_t>(n) >> (8 * i));
    }
}

double GetSample(const PcmFormat& f, const BYTE* p) {
    if (f.isFloat) {
        float x;
        std::memcpy(&x, p, 4);
        return x;
    }
    if (f.bits == 8) return static_cast<int>(p[0]) - 128;
    uint32_t u = 0;
    for (int i = 0; i < f.bits / 8; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    const int shift = 32 - f.bits;
    return static_cast<int32_t>(u << shift) >> shift;
}

std::vector<BYTE> Frames(const PcmFormat& f, double v, size_t frames) {
    std::vector<BYTE> b(frames * f.BlockAlign());
    for (size_t i = 0; i < frames * f.channels; ++i) PutSample(f, v, b.data() + i * (f.bits / 8));
    return b;
}

std::vector<double> Samples(const PcmFormat& f, const std::vector<BYTE>& b) {
    std::vector<double> v;
    for (size_t at = 0; at + f.bits / 8 <= b.size(); at += f.bits / 8) v.push_back(GetSample(f, b.data() + at));
    return v;
}

PcmFormat Format(uint32_t rate, uint16_t bits, uint16_t valid = 0, bool isFloat = false, uint16_t channels = 1) {
    PcmFormat f;
    f.rate = rate;
    f.channels = channels;
    f.bits = bits;
    f.validBits = valid ? valid : bits;
    f.isFloat = isFloat;
    return f;
}

// One frame a millisecond: times and frame counts read alike.
const PcmFormat kMs16 = Format(1000, 16);

}  // namespace

// Two lines at full scale in the same direction end at full scale, never
// wrapped round to the other sign; within range the sum is exact.
TEST(LineMix, SumSaturatesAtFullScaleInEveryFormat) {
    struct Case {
        const char* what;
        PcmFormat f;
        double a, b, sum;
    };
    const double i24 = 8000000.0 * 256;  // 24 bits in a 32-bit container
    const Case cases[] = {
        {"8-bit up", Format(8000, 8), 100, 100, 127},
        {"8-bit down", Format(8000, 8), -100, -100, -128},
        {"8-bit within", Format(8000, 8), 20, -50, -30},
        {"16-bit up", Format(8000, 16), 30000, 30000, 32767},
        {"16-bit down", Format(8000, 16), -30000, -30000, -32768},
        {"16-bit within", Format(8000, 16), 1000, 2000, 3000},
        {"24-bit up", Format(8000, 24), 8000000, 8000000, 8388607},
        {"24-bit down", Format(8000, 24), -8000000, -8000000, -8388608},
        {"32-bit up", Format(8000, 32), 2e9, 2e9, 2147483647},
        {"32-bit down", Format(8000, 32), -2e9, -2e9, -2147483648.0},
        {"24 in 32 up: the unused byte stays 0", Format(8000, 32, 24), i24, i24, 2147483392},
        {"24 in 32 within", Format(8000, 32, 24), 256, 512, 768},
        {"float up", Format(8000, 32, 32, true), 0.75, 0.75, 1.0},
        {"float down", Format(8000, 32, 32, true), -0.75, -0.75, -1.0},
        {"float within", Format(8000, 32, 32, true), 0.25, -0.5, -0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMix mix(c.f, 300, 1000);
        const int a = mix.AddLine(0), b = mix.AddLine(0);
        const auto fa = Frames(c.f, c.a, 4), fb = Frames(c.f, c.b, 4);
        mix.Push(a, fa.data(), fa.size(), 0);
        mix.Push(b, fb.data(), fb.size(), 0);
        std::vector<BYTE> out;
        mix.Take(0, &out);
        const auto got = Samples(c.f, out);
        ASSERT_EQ(got.size(), 4u);
        for (double v : got) EXPECT_EQ(v, c.sum);
    }
}

// A single line is handed on as it came, even a float above full scale.
TEST(LineMix, ASingleLineComesThroughByteForByte) {
    const PcmFormat f = Format(8000, 32, 32, true, 2);
    LineMix mix(f, 300, 1000);
    const int a = mix.AddLine(0);
    std::vector<BYTE> in = Frames(f, 1.5, 3);
    in[5] = 0x7F;
    mix.Push(a, in.data(), in.size(), 0);
    std::vector<BYTE> out;
    mix.Take(0, &out);
    EXPECT_EQ(out, in);
}

// A line that delivers nothing holds the sum up for the stall time only;
// nothing of the others is lost meanwhile, and the line joins the sum again
// with its next sound.
TEST(LineMix, ALineThatStopsHoldsTheOthersUpForTheStallTimeOnly) {
    LineMix mix(kMs16, 300, 10000);
    const int a = mix.AddLine(0), b = mix.AddLine(0);
    const auto chunk = Frames(kMs16, 1000, 10);
    std::vector<BYTE> out;
    uint64_t t = 0;
    for (t = 10; t <= 1000; t += 10) {
        mix.Push(a, chunk.data(), chunk.size(), t);
        mix.Take(t, &out);
        if (t <= 300) {
            EXPECT_TRUE(out.empty()) << "at " << t << " ms the silent line may still come";
        }
    }
    auto got = Samples(kMs16, out);
    EXPECT_EQ(got.size(), 1000u) << "every frame of the line that delivers";
    for (double v : got) ASSERT_EQ(v, 1000);

    out.clear();
    const auto late = Frames(kMs16, 2000, 10);
    mix.Push(b, late.data(), late.size(), t);
    mix.Push(a, chunk.data(), chunk.size(), t);
    mix.Take(t, &out);
    got = Samples(kMs16, out);
    ASSERT_EQ(got.size(), 10u);
    for (double v : got) EXPECT_EQ(v, 3000);
}

// Lines that hand their sound over at other paces (a tenth of a second at
// a time, two seconds at once) are never counted as silence.
TEST(LineMix, LinesOfOtherPacesAreSummedThroughout) {
    struct Case {
        const char* what;
        uint64_t every;  // line b hands over this many milliseconds at a time
        uint64_t first;  // ... first at this time
    };
    const Case cases[] = {{"every 100 ms", 100, 100}, {"two seconds at once", 2000, 0}, {"late by 250 ms", 250, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMix mix(kMs16, 300, 10000);
        const int a = mix.AddLine(0), b = mix.AddLine(0);
        std::vector<BYTE> out;
        for (uint64_t t = 0; t <= 2000; t += 10) {
            if (t >= c.first && (t - c.first) % c.every == 0) {
                const auto chunk = Frames(kMs16, 2000, c.every);
                mix.Push(b, chunk.data(), chunk.size(), t);
            }
            if (t > 0) {
                const auto chunk = Frames(kMs16, 1000, 10);
                mix.Push(a, chunk.data(), chunk.size(), t);
            }
            mix.Take(t, &out);
        }
        const auto got = Samples(kMs16, out);
        EXPECT_GE(got.size(), 1800u);
        for (double v : got) ASSERT_EQ(v, 3000);
    }
}

// A line keeps at most its cap: beyond it the oldest sound goes.
TEST(LineMix, ALineKeepsAtMostItsCap) {
    LineMix mix(kMs16, 300, 100);
    const int a = mix.AddLine(0), b = mix.AddLine(0);
    std::vector<BYTE> counting(250 * 2);
    for (int i = 0; i < 250; ++i) PutSample(kMs16, i, counting.data() + 2 * i);
    mix.Push(a, counting.data(), counting.size(), 0);
    const auto zeros = Frames(kMs16, 0, 250);
    mix.Push(b, zeros.data(), zeros.size(), 0);
    std::vector<BYTE> out;
    mix.Take(0, &out);
    const auto got = Samples(kMs16, out);
    ASSERT_EQ(got.size(), 100u);
    EXPECT_EQ(got.front(), 150);
    EXPECT_EQ(got.back(), 249);
}

// ---------------------------------------------------------------------
// The destination over the fake backend.

namespace {

// A wave input device captured buffer by buffer on this thread.
class WaveCapture {
public:
    WaveCapture(UINT device, const WAVEFORMATEX& fmt) : m_bytes(fmt.nAvgBytesPerSec / 20) {
        CurrentThreadQueue();
        m_result = waveInOpen(&m_h, device, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD);
        if (m_result != MMSYSERR_NOERROR) return;
        for (auto& b : m_buf) {
            b.data.assign(m_bytes, 0);
            b.hdr.lpData = reinterpret_cast<LPSTR>(b.data.data());
            b.hdr.dwBufferLength = static_cast<DWORD>(m_bytes);
            waveInPrepareHeader(m_h, &b.hdr, sizeof b.hdr);
            waveInAddBuffer(m_h, &b.hdr, sizeof b.hdr);
        }
        m_result = waveInStart(m_h);
    }
    ~WaveCapture() {
        if (!m_h) return;
        waveInReset(m_h);
        MSG msg;
        while (WaitMessage(&msg, MM_WIM_DATA, 200)) {
        }
        for (auto& b : m_buf) waveInUnprepareHeader(m_h, &b.hdr, sizeof b.hdr);
        waveInClose(m_h);
    }
    MMRESULT Result() const { return m_result; }
    // The next full buffer's 16-bit samples (empty when none came in 2 s).
    std::vector<int16_t> Next() {
        MSG msg;
        if (!WaitMessage(&msg, MM_WIM_DATA, 2000)) return {};
        auto* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
        std::vector<int16_t> s(h->dwBytesRecorded / 2);
        std::memcpy(s.data(), h->lpData, s.size() * 2);
        h->dwFlags &= ~WHDR_DONE;
        waveInAddBuffer(m_h, h, sizeof *h);
        return s;
    }
    // Waits (at most 3 s) for a full buffer whose every sample is v.
    bool WaitForAll(int16_t v) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            const auto s = Next();
            if (s.size() * 2 == m_bytes && std::all_of(s.begin(), s.end(), [&](int16_t x) { return x == v; }))
                return true;
        }
        return false;
    }

private:
    struct Buffer {
        std::vector<BYTE> data;
        WAVEHDR hdr{};
    };
    size_t m_bytes;
    HWAVEIN m_h = nullptr;
    MMRESULT m_result = MMSYSERR_ERROR;
    Buffer m_buf[3];
};

}  // namespace

// The fake's sources (mic, line and the speakers' monitor) are the lines of
// mixer 1's recording destination, chosen by muting, several at once; its
// wave-in device records their sum, follows the marks while it runs, and
// goes on without a line whose device went away.  The server's own mute is
// never touched.
TEST(MixDestination, RecordsTheSumOfItsUnmutedLinesAndFollowsTheMarks) {
    FakeAudioConfig cfg;
    cfg.devices = {FakeAudioDevice{}, FakeAudioDevice{}, FakeAudioDevice{}, FakeAudioDevice{}};
    const char* ids[] = {"speakers", "mic", "line", "speakers.monitor"};
    for (int i = 0; i < 4; ++i) {
        cfg.devices[i].id = ids[i];
        cfg.devices[i].name = std::wstring(ids[i], ids[i] + std::strlen(ids[i]));
        cfg.devices[i].capture = i > 0;
        cfg.devices[i].format = PcmWaveFormat(44100, 16, 2);
    }
    cfg.devices[3].monitor = true;
    cfg.devices[3].monitorOf = "speakers";
    cfg.defaultSource = "mic";
    cfg.speed = 4.0;
    std::atomic<int16_t> micValue{1000}, lineValue{2000};
    cfg.fill = [&](const std::string& id, BYTE* dst, size_t n, uint64_t) {
        const int16_t v = id == "mic" ? micValue.load() : id == "line" ? lineValue.load() : 0;
        for (size_t i = 0; i + 1 < n; i += 2) std::memcpy(dst + i, &v, 2);
    };
    AudioUseFakeBackend(&cfg);
    struct Restore {
        ~Restore() { AudioUseFakeBackend(nullptr); }
    } restore;

    ASSERT_EQ(mixerGetNumDevs(), 2u);
    CAdMixer mixer;
    ASSERT_TRUE(mixer.EnumMixerDevices());
    ASSERT_EQ(mixer.m_arrMixerDevs.size(), 2u);
    EXPECT_EQ(mixer.m_arrMixerDevs[1].strWaveInName, L"All inputs (mix)");
    EXPECT_FALSE(mixer.m_arrMixerDevs[1].bHasSpeaker);
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 1));
    ASSERT_TRUE(mixer.EnumRecordLines());
    ASSERT_EQ(mixer.m_arrRecLines.size(), 3u);
    EXPECT_TRUE(mixer.IsMuteSelect());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(mixer.m_arrRecLines[i].bSelected, i == 0) << "unmarked: only the source WAVE_MAPPER records";

    // Mixer 0 records through the wave mapper (its MUX chooses), mixer 1
    // through the device after the three sources.
    EXPECT_EQ(CAdMixer::WaveInDeviceOf(0), WAVE_MAPPER);
    ASSERT_EQ(CAdMixer::WaveInDeviceOf(1), 3u);
    ASSERT_EQ(waveInGetNumDevs(), 4u);
    WAVEINCAPSW caps{};
    ASSERT_EQ(waveInGetDevCaps(3, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::wstring(caps.szPname), L"All inputs (mix)");

    const int both[] = {1, 1, 0};
    ASSERT_TRUE(mixer.SelectSourcesByMute(both, 3, true));
    WaveCapture cap(3, PcmWaveFormat(44100, 16, 2));
    ASSERT_EQ(cap.Result(), MMSYSERR_NOERROR);
    struct Case {
        int16_t mic, line, sum;
    };
    for (const Case& c : {Case{1000, 2000, 3000}, Case{30000, 30000, 32767}, Case{-30000, -30000, -32768}}) {
        micValue = c.mic;
        lineValue = c.line;
        EXPECT_TRUE(cap.WaitForAll(c.sum)) << c.mic << " + " << c.line;
    }

    micValue = 1000;
    lineValue = 2000;
    const int micOnly[] = {1, 0, 0};
    ASSERT_TRUE(mixer.SelectSourcesByMute(micOnly, 3, true));
    EXPECT_TRUE(cap.WaitForAll(1000)) << "the line left the running capture";
    ASSERT_TRUE(mixer.SelectSourcesByMute(both, 3, true));
    EXPECT_TRUE(cap.WaitForAll(3000)) << "the line joined the running capture";

    vraudio::VolumeInfo v;
    ASSERT_EQ(vraudio::GetBackend().GetVolume("line", false, &v), vraudio::Err::Ok);
    EXPECT_FALSE(v.muted);

    AudioFakeRemoveDevice("mic");
    EXPECT_TRUE(cap.WaitForAll(2000)) << "the capture goes on with the line that is left";
}
