// Opening a 100 MB MP3 file without a header frame ("Xing" or "Info"), as
// the file list, the player and the cutter open it: CMp3Decode::Open and
// the length.  A VBR file has its frame headers walked once (the length
// counts its frames); a CBR file has its bit rate looked at in a few places
// and its length from its size.  Beside it, ffprobe on the same file as a
// whole command: its plain duration (an estimate from the bit rate, off for
// VBR) and with -count_packets (every frame read, as our walk does).  The files are made by lame (-t: no header frame) from
// 60 s of sound, copied end to end up to 100 MB.  The "cold" rows first
// drop the file's pages from the page cache.
//   mp3_open_bench --benchmark_filter=Vbr
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/mp3/Mp3Decode.h"
#include "tests/bench/BenchTools.h"

namespace {

using benchtools::Run;

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr long long kFileBytes = 100'000'000;

std::string Scratch(const std::string& name) {
    return "/tmp/vr_mp3_open_bench_" + std::to_string(getpid()) + "_" + name;
}

// Music-like sound whose loudness and brightness change every few
// seconds, with quiet stretches: a VBR encode's frames differ widely.
void WriteWav(const std::string& path) {
    std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * 2);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double level = std::fmod(t, 7.0) < 1.0 ? 0.02 : 0.5 + 0.4 * std::sin(t);
        const double bright = 2000.0 * (1.0 + std::fmod(t, 5.0));
        const double v = level * (9000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * bright * t) +
                                  1500 * noise(rng));
        pcm[2 * i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, 0.8 * v))));
    }
    benchtools::WriteWav(path, pcm, kRate, 2);
}

// The file of lame's encode with args, copied end to end up to 100 MB.
struct File {
    std::string path;
    File(const char* name, const char* mode, const char* value) {
        const std::string wav = Scratch("sound.wav"), part = Scratch(std::string(name) + "_part.mp3");
        WriteWav(wav);
        if (!Run({VR_LAME, "--quiet", "-t", mode, value, wav, part})) return;
        std::vector<char> bytes;
        if (FILE* in = std::fopen(part.c_str(), "rb")) {
            char buf[65536];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
            std::fclose(in);
        }
        std::remove(part.c_str());
        std::remove(wav.c_str());
        if (bytes.empty()) return;
        path = Scratch(std::string(name) + ".mp3");
        FILE* out = std::fopen(path.c_str(), "wb");
        for (long long written = 0; written < kFileBytes; written += static_cast<long long>(bytes.size()))
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    ~File() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

const File& Vbr() {
    static const File file("vbr", "-V", "2");
    return file;
}

const File& Cbr() {
    static const File file("cbr", "-b", "192");
    return file;
}

void DropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

void OpenFile(benchmark::State& state, const File& file, bool cold) {
    if (file.path.empty()) {
        state.SkipWithError("lame could not make the file");
        return;
    }
    const std::wstring wide(file.path.begin(), file.path.end());
    INT64 ms = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(file.path);
            state.ResumeTiming();
        }
        CMp3Decode dec;
        if (!dec.Open(wide.c_str())) {
            state.SkipWithError("open failed");
            break;
        }
        ms = dec.GetDuration(false, false);
        dec.Close();
    }
    state.counters["length_s"] = static_cast<double>(ms) / 1000.0;
}

void Ffprobe(benchmark::State& state, const File& file, bool countPackets, bool cold) {
    if (file.path.empty()) {
        state.SkipWithError("lame could not make the file");
        return;
    }
    std::vector<std::string> cmd = {VR_FFPROBE, "-v", "error", "-show_entries", "format=duration"};
    if (countPackets) cmd.insert(cmd.end(), {"-count_packets", "-show_entries", "stream=nb_read_packets"});
    cmd.push_back(file.path);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(file.path);
            state.ResumeTiming();
        }
        if (!Run(cmd)) {
            state.SkipWithError("ffprobe failed");
            break;
        }
    }
}

void BM_OpenVbrNoHeaderFrame(benchmark::State& state) { OpenFile(state, Vbr(), false); }
void BM_OpenVbrNoHeaderFrameCold(benchmark::State& state) { OpenFile(state, Vbr(), true); }
void BM_FfprobeVbr(benchmark::State& state) { Ffprobe(state, Vbr(), false, false); }
void BM_FfprobeVbrCountPackets(benchmark::State& state) { Ffprobe(state, Vbr(), true, false); }
void BM_FfprobeVbrCountPacketsCold(benchmark::State& state) { Ffprobe(state, Vbr(), true, true); }
void BM_OpenCbrNoHeaderFrame(benchmark::State& state) { OpenFile(state, Cbr(), false); }
void BM_OpenCbrNoHeaderFrameCold(benchmark::State& state) { OpenFile(state, Cbr(), true); }
void BM_FfprobeCbr(benchmark::State& state) { Ffprobe(state, Cbr(), false, false); }

// On a shared machine the fastest of several repetitions is the figure to
// compare.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

#define VR_OPEN_BENCH(name)                      \
    BENCHMARK(name)                              \
        ->Unit(benchmark::kMillisecond)          \
        ->MinTime(1.0)                           \
        ->Repetitions(5)                         \
        ->ComputeStatistics("min", Fastest)      \
        ->ReportAggregatesOnly(true)

VR_OPEN_BENCH(BM_OpenVbrNoHeaderFrame);
VR_OPEN_BENCH(BM_FfprobeVbr);
VR_OPEN_BENCH(BM_FfprobeVbrCountPackets);
VR_OPEN_BENCH(BM_OpenVbrNoHeaderFrameCold);
VR_OPEN_BENCH(BM_FfprobeVbrCountPacketsCold);
VR_OPEN_BENCH(BM_OpenCbrNoHeaderFrame);
VR_OPEN_BENCH(BM_OpenCbrNoHeaderFrameCold);
VR_OPEN_BENCH(BM_FfprobeCbr);

BENCHMARK_MAIN();
