// The capture callback's cost: one 200 ms buffer of 44.1 kHz 16-bit stereo
// per iteration, recorded into a WAV writer (on /dev/null) with both capture
// filters and the silence measurement on.  The counter cpu_per_sound_second
// is the CPU time spent per second of sound; percent_of_one_core the same
// as the share of one core the callback takes while recording (the goal:
// below 1).
//
// BM_CaptureSidePer10ms: the capture side alone (processing and the push
// into the take's ring) per 10 ms buffer, for takes in WAV, MP3 and FLAC:
// the encoder runs on the writer thread, so the time must not depend on
// it, and allocs_per_buffer (heap allocations made on the capture side)
// must be 0.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
// Heap allocations made by the thread that counts (the benchmark's).
thread_local bool t_counting = false;
thread_local std::uint64_t t_allocs = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (t_counting) ++t_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The pair of the operator new above, which takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
    enginetest::EditFilters(mm, [&](FilterSettings& e) {
        e.bAuto = 0;
        e.bLowPass = 1;
        e.bHighPass = 1;
    });
    enginetest::EditSilence(mm, [&](SilenceSettings& e) { e.bSkipSilence = 1; });
    mm.SetFilePath(L"/dev/null");
    mm.ResetRecordState();
    if (!mm.OpenEncoder()) {
        state.SkipWithError("the WAV writer does not open on /dev/null");
        return;
    }
    mm.ForceState(MEDIA_RECORD);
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
    mm.ForceState(MEDIA_STOP);
    mm.CloseCodec(FALSE);
}
BENCHMARK(BM_CaptureCallbackRecording)->Unit(benchmark::kMicrosecond);

void BM_CaptureSidePer10ms(benchmark::State& state) {
    static const char* const kFiles[] = {"/dev/null.wav", "/dev/null.mp3", "/dev/null.flac"};
    const char* file = kFiles[state.range(0)];
    state.SetLabel(file + 10);
    enginetest::TestableMediaManager mm;
    enginetest::EditFilters(mm, [&](FilterSettings& e) { e.bAuto = 1; });
    enginetest::EditSilence(mm, [&](SilenceSettings& e) { e.bSkipSilence = 1; });
    enginetest::EditEncoder(mm, [&](EncoderSettings& e) { e.nMp3SampleRate = e.nFlacSampleRate = 44100; });
    // The encoders write to /dev/null through a link named for the format.
    const std::string link = std::string("/tmp/vr_bench_null") + (file + 9);
    std::remove(link.c_str());
    if (symlink("/dev/null", link.c_str()) != 0) {
        state.SkipWithError("no link to /dev/null");
        return;
    }
    mm.SetFilePath(CString(std::wstring(link.begin(), link.end())));
    mm.ResetRecordState();
    if (!mm.OpenEncoder()) {
        state.SkipWithError("the encoder does not open");
        return;
    }
    mm.ForceState(MEDIA_RECORD);
    const std::vector<BYTE> whole = MakeBuffer();
    std::vector<BYTE> buf(whole.begin(), whole.begin() + 1764);  // 10 ms
    std::uint64_t buffers = 0;
    t_allocs = 0;
    for (auto _ : state) {
        DWORD n = static_cast<DWORD>(buf.size());
        t_counting = true;
        CMediaManager::SoundInProc(buf.data(), &n, &mm);
        t_counting = false;
        ++buffers;
        // The writer keeps up in real time; here the capture runs far
        // faster, so it is given time now and then (not measured) rather
        // than let the ring overflow, which would skip the copy.
        if ((buffers & 255) == 0 && mm.GetUnwrittenBytes() > 4u << 20) {
            state.PauseTiming();
            while (mm.GetUnwrittenBytes() > 0) std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_buffer"] =
        benchmark::Counter(static_cast<double>(t_allocs) / static_cast<double>(buffers ? buffers : 1));
    mm.ForceState(MEDIA_STOP);
    mm.CloseCodec(FALSE);
    std::remove(link.c_str());
}
BENCHMARK(BM_CaptureSidePer10ms)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
