// 60 s of 44.1 kHz stereo at level 2000: our encoder's time against
// FFmpeg decoding the same file (through our decompressor), and our size
// against jmac's (the counter size_vs_jmac is our bytes / jmac's).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "codecs/ape/sdk/MACLib.h"
#include "tests/ape/ApeTestUtil.h"

namespace {

using namespace apetest;

// Built once on first call and shared by both benchmarks; the low four bits of each even-offset
// byte are XORed with a linear congruential sequence, so the input is not pure tones.
const std::vector<uint8_t>& Minute() {
    static const std::vector<uint8_t> pcm = [] {
        std::vector<uint8_t> p = Tones(44100, 2, 16, 60.0, {440.0, 660.0}, 0.4);
        uint32_t seed = 1;
        for (size_t i = 0; i < p.size(); i += 2) {
            seed = seed * 1103515245 + 12345;
            p[i] = static_cast<uint8_t>(p[i] ^ ((seed >> 16) & 15));
        }
        return p;
    }();
    return pcm;
}

void Encode(const std::string& path) {
    WAVEFORMATEX wfe;
    FillWaveFormatEx(&wfe, 44100, 16, 2);
    std::unique_ptr<IAPECompress> c(CreateIAPECompress());
    c->Start(Wide(path).c_str(), &wfe, MAX_AUDIO_BYTES_UNKNOWN, 2000, nullptr, CREATE_WAV_HEADER_ON_DECOMPRESSION);
    const auto& pcm = Minute();
    // Feeds 64 KiB pieces: 60 s × 44100 × 4 bytes = 10,584,000 bytes gives 161 full pieces and a
    // last one of 32,704 bytes.
    for (size_t at = 0; at < pcm.size(); at += 1 << 16)
        c->AddData(pcm.data() + at, static_cast<int>(std::min<size_t>(1 << 16, pcm.size() - at)));
    c->Finish();
}

void BM_EncodeLevel2000(benchmark::State& state) {
    const std::string path = Scratch("bench_ours.ape");
    // Only the encode inside the loop is timed; the jmac encode and the size ratio come after it.
    for (auto _ : state) Encode(path);
    const std::string jmac = Scratch("bench_jmac.ape");
    JmacEncode(jmac, Minute(), 44100, 16, 2, 2000);
    state.counters["size_vs_jmac"] =
        static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(std::filesystem::file_size(jmac));
}
BENCHMARK(BM_EncodeLevel2000)->Unit(benchmark::kMillisecond);

void BM_FfmpegDecodeLevel2000(benchmark::State& state) {
    const std::string path = Scratch("bench_ours.ape");
    // Encoded once before timing so that the loop measures decoding alone.
    Encode(path);
    std::vector<char> buf(4096 * 4);
    for (auto _ : state) {
        int err = 0;
        std::unique_ptr<IAPEDecompress> d(CreateIAPEDecompress(Wide(path).c_str(), &err));
        int got = 0;
        // Reads 4096 blocks at a time (16-bit stereo fills the 16 KiB buffer) until GetData fails
        // or returns nothing; a failed open leaves d null and the pass reads nothing.
        while (d && d->GetData(buf.data(), 4096, &got) == 0 && got > 0) {
        }
    }
}
BENCHMARK(BM_FfmpegDecodeLevel2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
