// What recording 44.1 kHz 16-bit stereo from the pipe source into a WAV
// file costs: the CPU time of the whole process (capture thread or worker,
// the engine's callback, the WAV writer and the sound layer's connection
// thread) per minute of sound, without the thread that feeds the pipe.
// Needs the harness's daemon (eval "$(scripts/harness start)"); runs on the
// path of the environment (VELTRISCO_WINVER=5.1 for the wave API).
//
//   engine_record_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "platform/audio/coreaudio.h"
#include "platform/version.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"

namespace {

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_RecordPipeSourceToWav(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    std::string dir;
    try {
        dir = vr::harness::Env("VR_HARNESS_DIR");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Loud noise, so that no block is taken for silence.
    const std::vector<uint8_t> pcm = e2e::Noise(static_cast<size_t>(seconds) * 44100, 7);
    for (auto _ : state) {
        enginetest::TestableMediaManager mm;
        mm.InitAudioApi();
        enginetest::EditFilters(mm, [&](FilterSettings& e) {
            e.bAuto = 1;  // the default low-pass runs as in the program
        });
        if (mm.IsCoreAudio()) {
            mm.SetCaptureEndpoint(FALSE, e2e::FindCaptureEndpoint(vr::harness::kPipeSource));
        }
        const std::string path = dir + "/bench.wav";
        vr::harness::FlushPipeSource();
        if (!mm.StartRecord(CString(std::wstring(path.begin(), path.end())))) {
            state.SkipWithError("the recording did not start");
            return;
        }
        std::atomic<double> writerCpu{0};
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::thread writer([&] {
            const double c0 = ThreadCpuSeconds();
            vr::harness::WritePipeSourcePaced(pcm.data(), pcm.size());
            writerCpu = ThreadCpuSeconds() - c0;
        });
        writer.join();
        // The last buffer arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        mm.StopRecord();
        mm.WaitForWriters(INFINITE);
        const double cpu = ProcessCpuSeconds() - cpu0 - writerCpu.load();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["sound_s"] = seconds;
        state.counters["cpu_ms_per_min_of_sound"] = cpu * 1000.0 * 60.0 / seconds;
        state.counters["percent_of_one_core"] = cpu * 100.0 / seconds;
        std::remove(path.c_str());
    }
    state.SetLabel(IsVistaOrLater() ? "audio client" : "wave API");
}

}  // namespace

BENCHMARK(BM_RecordPipeSourceToWav)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
