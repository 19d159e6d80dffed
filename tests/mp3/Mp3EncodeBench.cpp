// Encoding 60 s of 44.1 kHz 16-bit stereo at 128 kbit/s: through
// CMp3Encode and the encoder library, and with libmp3lame driven directly
// at the same settings.  Both take the PCM in the engine's 0.2 s buffers
// and write the file.  Our path should cost at most 5 % more.
#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/mp3/Mp3Encode.h"

namespace {

// kPieceFrames is 44100 / 5 = 8820 sample frames, the engine's 0.2 s buffer, and both benchmarks
// cut the PCM into pieces of this size.
const int kRate = 44100;
const int kSeconds = 60;
const size_t kPieceFrames = kRate / 5;

// Built once on the first call and shared by both benchmarks, so each encodes identical input and
// generation stays out of the timing. The fixed seed 7 makes the noise repeat from run to run.
// Samples are interleaved left, right, with the right channel at 0.8 of the tone plus its own
// noise.
const std::vector<short>& Pcm() {
    static const std::vector<short> pcm = [] {
        std::vector<short> s(static_cast<size_t>(kRate) * kSeconds * 2);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 600.0);
        for (size_t i = 0; i < s.size() / 2; ++i) {
            double t = static_cast<double>(i) / kRate;
            double v = 6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1375 * t) +
                       1500 * std::sin(2 * M_PI * 5200 * t * (1 + 0.1 * std::sin(t)));
            s[2 * i] = static_cast<short>(v + noise(rng));
            s[2 * i + 1] = static_cast<short>(0.8 * v + noise(rng));
        }
        return s;
    }();
    return pcm;
}

std::string OutPath(const char* name) {
    // The process id keeps runs started at the same time from writing the same file.
    return "/tmp/vr_mp3_bench_" + std::to_string(getpid()) + "_" + name + ".mp3";
}

void BM_CMp3Encode(benchmark::State& state) {
    const std::vector<short>& pcm = Pcm();
    const std::string path = OutPath("ours");
    const std::wstring wpath(path.begin(), path.end());
    for (auto _ : state) {
        CMp3Encode enc;
        // These are the settings BM_LameDirect uses: 44.1 kHz 16-bit stereo, no joint stereo, and
        // 128 kbit/s with VBR method -1, which FillConfig turns into CBR.
        if (!enc.Open(wpath.c_str(), kRate, 16, 2, FALSE, 128, 320, 0, 0, kRate, -1, TRUE, FALSE, FALSE)) {
            state.SkipWithError("open failed");
            break;
        }
        for (size_t i = 0; i < pcm.size(); i += kPieceFrames * 2)
            enc.WritePcm(&pcm[i], static_cast<UINT>(std::min(kPieceFrames * 2, pcm.size() - i) * 2));
        enc.Close();
    }
    std::remove(path.c_str());
    // Throughput counts input PCM bytes, 10,584,000 per iteration, the same way in both
    // benchmarks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pcm.size()) * 2);
}

void BM_LameDirect(benchmark::State& state) {
    const std::vector<short>& pcm = Pcm();
    const std::string path = OutPath("direct");
    // 18225 bytes, LAME's documented worst case of 1.25 times the frames of one call plus 7200.
    std::vector<unsigned char> out(kPieceFrames * 5 / 4 + 7200);
    for (auto _ : state) {
        lame_t gfp = lame_init();
        lame_set_in_samplerate(gfp, kRate);
        lame_set_out_samplerate(gfp, kRate);
        lame_set_num_channels(gfp, 2);
        lame_set_mode(gfp, STEREO);
        // These flags match those Open is given; together with vbr_off and brate 128 they give the
        // same CBR stream, with no VBR tag.
        lame_set_copyright(gfp, 1);
        lame_set_original(gfp, 0);
        lame_set_extension(gfp, 0);
        lame_set_error_protection(gfp, 0);
        lame_set_strict_ISO(gfp, 0);
        lame_set_disable_reservoir(gfp, 0);
        lame_set_bWriteVbrTag(gfp, 0);
        lame_set_VBR(gfp, vbr_off);
        lame_set_brate(gfp, 128);
        lame_init_params(gfp);
        FILE* f = std::fopen(path.c_str(), "wb");
        for (size_t i = 0; i < pcm.size(); i += kPieceFrames * 2) {
            int frames = static_cast<int>(std::min(kPieceFrames * 2, pcm.size() - i) / 2);
            int n = lame_encode_buffer_interleaved(gfp, const_cast<short*>(&pcm[i]), frames, out.data(),
                                                   static_cast<int>(out.size()));
            if (n > 0) std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
        }
        // The flush encodes the samples still buffered inside LAME; without it the file would lose
        // its tail.
        int n = lame_encode_flush(gfp, out.data(), static_cast<int>(out.size()));
        if (n > 0) std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
        std::fclose(f);
        lame_close(gfp);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pcm.size()) * 2);
}

}  // namespace

// On a shared machine the fastest of several repetitions is the figure to
// compare (run with --benchmark_enable_random_interleaving=true as well).
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_LameDirect)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CMp3Encode)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
