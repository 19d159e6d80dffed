// The capture callback's cost: one 200 ms buffer of 44.1 kHz 16-bit stereo
// per iteration, recorded into a WAV writer (on /dev/null) with both capture
// filters and the silence measurement on.  The counter cpu_per_sound_second
// is the CPU time spent per second of sound; percent_of_one_core the same
// as the share of one core the callback takes while recording (the goal:
// below 1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"

namespace {

std::vector<BYTE> MakeBuffer() {
    // A tone with some noise, 35280 bytes: a fifth of a second.
    std::vector<BYTE> buf(35280);
    uint32_t seed = 1;
    for (size_t f = 0; f < buf.size() / 4; ++f) {
        seed = seed * 1664525u + 1013904223u;
        const double v = 9000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(f) / 44100.0) +
                         static_cast<double>(static_cast<int>(seed >> 24) - 128) * 20.0;
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(v));
        for (int c = 0; c < 2; ++c) {
            buf[f * 4 + static_cast<size_t>(c) * 2] = static_cast<BYTE>(s & 0xFF);
            buf[f * 4 + static_cast<size_t>(c) * 2 + 1] = static_cast<BYTE>(s >> 8);
        }
    }
    return buf;
}

void BM_CaptureCallbackRecording(benchmark::State& state) {
    enginetest::TestableMediaManager mm;
    mm.m_filterSettings.bAuto = 0;
    mm.m_filterSettings.bLowPass = 1;
    mm.m_filterSettings.bHighPass = 1;
    mm.m_silenceSettings.bSkipSilence = 1;
    mm.SetFilePath(L"/dev/null");
    mm.ResetRecordState();
    if (!mm.OpenEncoder()) {
        state.SkipWithError("the WAV writer does not open on /dev/null");
        return;
    }
    mm.m_nState = MEDIA_RECORD;
    std::vector<BYTE> buf = MakeBuffer();
    for (auto _ : state) {
        // The callback works on its own copy; the buffer stays as it is.
        DWORD n = static_cast<DWORD>(buf.size());
        CMediaManager::SoundInProc(buf.data(), &n, &mm);
    }
    const double soundSeconds = static_cast<double>(state.iterations()) * 0.2;
    state.counters["cpu_per_sound_second"] =
        benchmark::Counter(soundSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["percent_of_one_core"] =
        benchmark::Counter(soundSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mm.m_nState = MEDIA_STOP;
    mm.CloseCodec(FALSE);
}
BENCHMARK(BM_CaptureCallbackRecording)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
