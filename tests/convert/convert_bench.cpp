// Converting 10 minutes of 44.1 kHz 16-bit stereo WAV to MP3 at 128 kbit/s:
// through CMediaConvert (the whole file as its range) and with
// `ffmpeg -i in.wav -b:a 128k out.mp3`, in one run.  Our path should take
// at most 10 % longer.  WAV to FLAC against `flac` joins when the codec
// table has a FLAC row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "engine/MediaConvert.h"
#include "tests/bench/BenchTools.h"

namespace {

// 600 s, the ten minutes of source audio.
const int kSeconds = 600;

// The process id in the name keeps concurrent runs from sharing scratch files.
std::string Tmp(const std::string& name) { return "/tmp/vr_convert_bench_" + std::to_string(getpid()) + "_" + name; }

// Music-like sound: two tones, a sweep and some noise.
const std::string& SourceWav() {
    // Made once, by whichever benchmark asks first; later calls reuse the path without running sox
    // again.
    static const std::string path = [] {
        const std::string p = Tmp("in.wav");
        benchtools::Run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", p, "synth", std::to_string(kSeconds), "sine", "220",
               "sine", "1375", "synth", "sine", "amod", "0.3", "synth", "pinknoise", "mix", "gain", "-12"});
        return p;
    }();
    return path;
}

// Its destructor runs after main returns and removes every scratch file. The error_code overload
// keeps files that were never made from throwing.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        for (const char* n : {"in.wav", "ours.mp3", "peer.mp3", "ours.flac", "peer.flac"})
            std::filesystem::remove(Tmp(n), ec);
    }
} g_cleanup;

void ConvertOurs(benchmark::State& state, const char* ext) {
    const std::string in = SourceWav();
    const std::string out = Tmp(std::string("ours.") + ext);
    const std::wstring win(in.begin(), in.end()), wout(out.begin(), out.end());
    // Each iteration builds a fresh job whose range is the whole file: start 0, end 600000 ms,
    // length 600000 ms.
    for (auto _ : state) {
        CMediaConvert job;
        job.SetFiles(win.c_str(), wout.c_str());
        job.SetRange(0, kSeconds * 1000LL, kSeconds * 1000LL);
        if (!job.Start()) {
            state.SkipWithError("the job did not start");
            break;
        }
        job.Wait();
        if (job.GetResult() != ConvertResult::Finished) {
            state.SkipWithError("the job failed");
            break;
        }
    }
    // Throughput is counted as the source PCM for both sides, 600 × 176400 = 105840000 bytes per
    // iteration, so ours and the peer's are comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSeconds * 176400LL);
}

void Peer(benchmark::State& state, std::vector<std::string> args) {
    SourceWav();
    for (auto _ : state) {
        if (!benchtools::Run(args)) {
            state.SkipWithError("the peer failed (is it installed?)");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSeconds * 176400LL);
}

void BM_CMediaConvert_WavToMp3(benchmark::State& state) { ConvertOurs(state, "mp3"); }
void BM_Ffmpeg_WavToMp3(benchmark::State& state) {
    // -nostdin and -y keep ffmpeg from waiting on input or on the overwrite question in later
    // repetitions.
    Peer(state, {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", SourceWav(), "-b:a", "128k", Tmp("peer.mp3")});
}
void BM_CMediaConvert_WavToFlac(benchmark::State& state) { ConvertOurs(state, "flac"); }
void BM_Flac_WavToFlac(benchmark::State& state) {
    Peer(state, {"flac", "-f", "-s", "-6", "-o", Tmp("peer.flac"), SourceWav()});
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One iteration per repetition, three repetitions, and only the aggregates, including the min from
// Fastest, are reported. Real time is used because the peers work in child processes.
void Register(const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // The first benchmark run makes the source WAV before its timed loop, so the sox time is not
    // measured.
    Register("BM_Ffmpeg_WavToMp3", BM_Ffmpeg_WavToMp3);
    Register("BM_CMediaConvert_WavToMp3", BM_CMediaConvert_WavToMp3);
    const CodecEntry* flac = FindCodec(FMT_FLAC);
    // The FLAC pair is registered only when the codec table has a FLAC row with an encoder.
    if (flac && flac->createEncoder) {
        Register("BM_Flac_WavToFlac", BM_Flac_WavToFlac);
        Register("BM_CMediaConvert_WavToFlac", BM_CMediaConvert_WavToFlac);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
