// Encoding 60 s of 44.1 kHz 16-bit stereo from one WAV file: through
// COggEncode (quality 0.4) against oggenc -q 4, and through CFlacEncode
// (level 5) against flac -5; then decoding the files made: through
// COggDecode and CFlacDecode against ffmpeg decoding them to raw PCM.
// Our encoders take the PCM in the engine's 0.2 s buffers and write the
// file.  Encoding through our classes should cost at most 10 % more than
// the peer tools.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/flac/FlacDecode.h"
#include "codecs/flac/FlacEncode.h"
#include "codecs/ogg/OggDecode.h"
#include "codecs/ogg/OggEncode.h"

namespace {

const int kRate = 44100;
const int kSeconds = 60;
// 0.2 s of 16-bit stereo: 44100 / 5 * 4 = 35,280 bytes.
const size_t kPieceBytes = kRate / 5 * 4;
// Size of the plain WAV header SourceWav writes; the PCM starts at this offset.
const size_t kHeader = 44;

// The process id in each name keeps concurrent runs from sharing files.
std::string Path(const char* name) { return "/tmp/vr_oggflac_bench_" + std::to_string(getpid()) + "_" + name; }
// Widens each char on its own, so only ASCII paths keep their meaning.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
// Single quotes around paths for the shell commands built below.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The source WAV, made once: tones with a little noise.
const std::string& SourceWav() {
    // A function-local static: the file is written on the first call only, and later calls return
    // the same path.
    static const std::string path = [] {
        const size_t frames = static_cast<size_t>(kRate) * kSeconds;
        std::vector<unsigned char> b(kHeader + frames * 4);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        // Canonical header: RIFF size = total - 8, a 16-byte fmt chunk, format 1 (PCM), 2
        // channels, 44100 Hz, 176,400 bytes per second, 4-byte frames, 16 bits, then the data
        // size.
        std::copy_n("RIFF", 4, b.begin());
        put(4, static_cast<uint32_t>(b.size() - 8), 4);
        std::copy_n("WAVEfmt ", 8, b.begin() + 8);
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 2, 2);
        put(24, kRate, 4);
        put(28, kRate * 4, 4);
        put(32, 4, 2);
        put(34, 16, 2);
        std::copy_n("data", 4, b.begin() + 36);
        put(40, static_cast<uint32_t>(frames * 4), 4);
        // The fixed seed gives the same noise, and so the same file, on every run.
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 600.0);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Three tones, the top one frequency-modulated by sin(t); their peaks sum to 10,500
            // before noise.
            const double v = 6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1375 * t) +
                             1500 * std::sin(2 * M_PI * 5200 * t * (1 + 0.1 * std::sin(t)));
            put(kHeader + 4 * i, static_cast<uint16_t>(static_cast<int16_t>(v + noise(rng))), 2);
            // The right channel is 0.8 of the left's tones with its own noise, so the channels
            // differ.
            put(kHeader + 4 * i + 2, static_cast<uint16_t>(static_cast<int16_t>(0.8 * v + noise(rng))), 2);
        }
        const std::string p = Path("source.wav");
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// The WAV's PCM, read as the encoders' callers read it.
std::vector<unsigned char> ReadPcm() {
    // Sized for all 60 s, then cut to what fread returns.
    std::vector<unsigned char> pcm(static_cast<size_t>(kRate) * kSeconds * 4);
    FILE* f = std::fopen(SourceWav().c_str(), "rb");
    std::fseek(f, static_cast<long>(kHeader), SEEK_SET);
    const size_t n = std::fread(pcm.data(), 1, pcm.size(), f);
    std::fclose(f);
    pcm.resize(n);
    return pcm;
}

void SetBytes(benchmark::State& state) {
    // Every benchmark counts the same 44100 * 60 * 4 = 10,584,000 PCM bytes per iteration, so our
    // classes and the peers report comparable throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRate * kSeconds * 4);
}

bool RunPeer(benchmark::State& state, const std::string& cmd) {
    // Output is discarded; a non-zero status marks the benchmark skipped with the command, and the
    // caller leaves its loop.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) == 0) return true;
    state.SkipWithError(("failed: " + cmd).c_str());
    return false;
}

template <class Encode>
void EncodeOurs(benchmark::State& state, const std::string& out, Encode open) {
    // Each iteration rereads the PCM and opens a new encoder, so reading the WAV and Open are
    // timed too.
    for (auto _ : state) {
        const std::vector<unsigned char> pcm = ReadPcm();
        // The open callable yields the encoder, or null when its Open failed.
        auto enc = open();
        if (!enc) {
            state.SkipWithError("open failed");
            break;
        }
        // Feeds kPieceBytes at a time; the last piece may be shorter.
        for (size_t i = 0; i < pcm.size(); i += kPieceBytes)
            enc->WritePcm(&pcm[i], static_cast<UINT>(std::min(kPieceBytes, pcm.size() - i)));
        if (!enc->Close()) state.SkipWithError("close failed");
    }
    SetBytes(state);
    (void)out;
}

void BM_OggEncode_COggEncode(benchmark::State& state) {
    const std::string out = Path("ours.ogg");
    EncodeOurs(state, out, [&] {
        auto enc = std::make_unique<COggEncode>();
        return enc->Open(Wide(out).c_str(), kRate, 16, 2, COggEncode::MODE_QUALITY, 0, 0, 0, 0.4f) ? std::move(enc)
                                                                                                  : nullptr;
    });
}

void BM_OggEncode_oggenc(benchmark::State& state) {
    for (auto _ : state)
        if (!RunPeer(state, Quote(VR_TOOL_OGGENC) + " -Q -q 4 -o " + Quote(Path("peer.ogg")) + " " +
                                Quote(SourceWav())))
            break;
    SetBytes(state);
}

void BM_FlacEncode_CFlacEncode(benchmark::State& state) {
    const std::string out = Path("ours.flac");
    EncodeOurs(state, out, [&] {
        auto enc = std::make_unique<CFlacEncode>();
        return enc->Open(Wide(out).c_str(), kRate, 16, 2, 5) ? std::move(enc) : nullptr;
    });
}

void BM_FlacEncode_flac(benchmark::State& state) {
    for (auto _ : state)
        if (!RunPeer(state, Quote(VR_TOOL_FLAC) + " -s -f -5 -o " + Quote(Path("peer.flac")) + " " +
                                Quote(SourceWav())))
            break;
    SetBytes(state);
}

template <class D>
void DecodeOurs(benchmark::State& state, const std::string& path) {
    // Reads the files written by the encoder benchmarks for our classes, so those must have run
    // first, as the registration order below arranges.
    std::vector<unsigned char> buf(kPieceBytes);
    for (auto _ : state) {
        D dec;
        if (!dec.Open(Wide(path).c_str())) {
            state.SkipWithError("open failed (run the encoders first)");
            break;
        }
        size_t total = 0;
        while (UINT n = dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) total += n;
        benchmark::DoNotOptimize(total);
        dec.Close();
    }
    SetBytes(state);
}

void DecodePeer(benchmark::State& state, const std::string& path) {
    for (auto _ : state)
        if (!RunPeer(state, Quote(VR_TOOL_FFMPEG) + " -v error -threads 1 -i " + Quote(path) +
                                " -f s16le -c:a pcm_s16le -y /dev/null"))
            break;
    SetBytes(state);
}

void BM_OggDecode_COggDecode(benchmark::State& state) { DecodeOurs<COggDecode>(state, Path("ours.ogg")); }
void BM_OggDecode_ffmpeg(benchmark::State& state) { DecodePeer(state, Path("ours.ogg")); }
void BM_FlacDecode_CFlacDecode(benchmark::State& state) { DecodeOurs<CFlacDecode>(state, Path("ours.flac")); }
void BM_FlacDecode_ffmpeg(benchmark::State& state) { DecodePeer(state, Path("ours.flac")); }

// On a shared machine the fastest of several repetitions is the figure to
// compare.  Wall-clock time throughout: the peers run as child processes.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

// Each benchmark runs in wall-clock milliseconds, at least 1 s per repetition, three repetitions,
// reporting only the aggregates, among them the min from Fastest.
#define VR_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true)

// Peer and ours alternate in pairs; encoders come before the decoders that read their output.
VR_BENCH(BM_OggEncode_oggenc);
VR_BENCH(BM_OggEncode_COggEncode);
VR_BENCH(BM_FlacEncode_flac);
VR_BENCH(BM_FlacEncode_CFlacEncode);
VR_BENCH(BM_OggDecode_ffmpeg);
VR_BENCH(BM_OggDecode_COggDecode);
VR_BENCH(BM_FlacDecode_ffmpeg);
VR_BENCH(BM_FlacDecode_CFlacDecode);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments benchmark does not recognise end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes every scratch file, the source WAV included.
    for (const char* name : {"source.wav", "ours.ogg", "peer.ogg", "ours.flac", "peer.flac"})
        std::remove(Path(name).c_str());
    return 0;
}
