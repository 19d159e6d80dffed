// Whole-file decoding of one 60 s file (44.1 kHz 16-bit stereo, tones with
// a little noise) per format: through the format registry's decoder (what
// the player and the converter use) against the plain loop of the library
// underneath (libmad, libvorbisfile, libFLAC, FFmpeg for APE and WMA),
// both delivering interleaved 16-bit PCM.  Run the pairs side by side:
//   decode_bench --benchmark_filter='MP3|OGG'
// Each "Raw" row's counter ours_vs_raw is filled in when its "Ours" row ran
// first (the default order): our time / the raw loop's.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <FLAC/stream_decoder.h>
#include <mad.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/ape/sdk/MACLib.h"
#include "codecs/registry/FormatRegistry.h"
#include "codecs/wma/WMCodec.h"
#include "tests/bench/BenchTools.h"

namespace {

using benchtools::Run;
using benchtools::WriteWav;

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
// Read size shared by every decoder loop, both ours and the raw library loops.
constexpr size_t kReadBytes = 64 * 1024;

std::string Scratch(const std::string& name) {
    // The process id in the name keeps concurrent runs from overwriting each other's files.
    return "/tmp/vr_decode_bench_" + std::to_string(getpid()) + "_" + name;
}

std::vector<int16_t> Pcm() {
    // 60 s × 44100 frames × 2 channels gives 5,292,000 samples. The left channel holds 440 Hz and
    // the right 660 Hz, and the peak of 9000 + 300 stays inside int16.
    std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * 2);
    // The fixed seed makes every run encode identical noise.
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> small(-300, 300);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        pcm[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * t) + small(noise));
        pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 660 * t) + small(noise));
    }
    return pcm;
}

// The file of each format, made once by the peers (APE by our encoder).
const std::string& File(int nFormat) {
    // Built once, on the first call, and shared by every benchmark row afterwards.
    static const std::map<int, std::string> files = [] {
        const std::vector<int16_t> pcm = Pcm();
        const std::string wav = Scratch("src.wav");
        WriteWav(wav, pcm, kRate, 2);
        std::map<int, std::string> m{{FMT_MP3, Scratch("a.mp3")}, {FMT_OGG, Scratch("a.ogg")},
                                     {FMT_FLAC, Scratch("a.flac")}, {FMT_APE, Scratch("a.ape")},
                                     {FMT_WMA, Scratch("a.wma")}};
        // Each tool runs only if the previous one succeeded, and a failure also skips the APE
        // encode below. The paths are returned even when some files were not made.
        bool ok = Run({"lame", "--quiet", "-b", "192", wav, m[FMT_MP3]}) &&
                  Run({"oggenc", "--quiet", "-q", "4", "-o", m[FMT_OGG], wav}) &&
                  Run({"flac", "--silent", "-5", "-f", "-o", m[FMT_FLAC], wav}) &&
                  Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a",
                       "128k", m[FMT_WMA]});
        WAVEFORMATEX wfe;
        FillWaveFormatEx(&wfe, kRate, 16, 2);
        std::unique_ptr<IAPECompress> c(CreateIAPECompress());
        const std::wstring ape(m[FMT_APE].begin(), m[FMT_APE].end());
        // The byte count is the sample count × 2; for example, 5,292,000 samples give 10,584,000
        // bytes.
        ok = ok && c->Start(ape.c_str(), &wfe, MAX_AUDIO_BYTES_UNKNOWN, COMPRESSION_LEVEL_NORMAL) == 0 &&
             c->AddData(reinterpret_cast<const unsigned char*>(pcm.data()), static_cast<int>(pcm.size() * 2)) == 0 &&
             c->Finish() == 0;
        // The WAV source is needed only to feed the encoders, so it is deleted once they are done.
        std::remove(wav.c_str());
        if (!ok) std::fprintf(stderr, "decode_bench: a peer could not make the files\n");
        return m;
    }();
    return files.at(nFormat);
}

std::map<std::string, double>& OursSeconds() {
    // Maps a row name to the mean seconds of its "Ours" run, so that the later "Raw" row can read
    // it.
    static std::map<std::string, double> m;
    return m;
}

// Times the loop by hand so that the "Raw" row can report the ratio.
template <class Fn>
void Measure(benchmark::State& state, const std::string& name, bool bOurs, Fn decode) {
    // range(0) is the format code that Register attaches with Arg.
    const std::string path = File(state.range(0));
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frames = decode(path);
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        seconds += d.count();
        // Manual time makes the benchmark report this hand-measured duration rather than its own
        // wall clock.
        state.SetIterationTime(d.count());
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    // frames comes from the last iteration; for example, 2,646,000 frames / 44100 = 60 seconds of
    // sound.
    state.counters["seconds_of_sound"] = static_cast<double>(frames) / kRate;
    if (bOurs) {
        OursSeconds()[name] = mean;
    } else if (OursSeconds().count(name)) {
        // The counter is our mean divided by the raw mean, so a value above 1 means ours is
        // slower. It is left out if the "Ours" row did not run first.
        state.counters["ours_vs_raw"] = OursSeconds()[name] / mean;
    }
}

int64_t DecodeOurs(const std::string& path, int nFormat) {
    std::unique_ptr<IAudioDecoder> d = FindCodec(nFormat)->createDecoder();
    // -1 signals that the file could not be opened.
    if (!d->Open(CString(std::wstring(path.begin(), path.end())))) return -1;
    const PcmFormat f = d->GetFormat();
    std::vector<BYTE> buf(kReadBytes);
    int64_t bytes = 0;
    // The loop ends when ReadPcm returns 0. DoNotOptimize keeps the compiler from discarding the
    // unused buffer.
    while (UINT n = d->ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) {
        benchmark::DoNotOptimize(buf.data());
        bytes += n;
    }
    d->Close();
    // Converts bytes to frames: 16-bit stereo is 4 bytes per frame.
    return bytes / (f.nChannels * f.nBitsPerSample / 8);
}

int16_t MadTo16(mad_fixed_t s) {
    // Adds half of one 16-bit output step, so the shift below rounds instead of truncating.
    s += 1L << (MAD_F_FRACBITS - 16);
    s = std::clamp<mad_fixed_t>(s, -MAD_F_ONE, MAD_F_ONE - 1);
    // The clamp range [-1, 1) in fixed point maps onto [-32768, 32767] after this shift.
    return static_cast<int16_t>(s >> (MAD_F_FRACBITS + 1 - 16));
}

int64_t DecodeMad(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // The extra MAD_BUFFER_GUARD bytes leave room for the zero padding that lets libmad decode the
    // final frame.
    std::vector<unsigned char> in(kReadBytes + MAD_BUFFER_GUARD);
    // Room for one MPEG frame of up to 1152 samples per channel, interleaved stereo.
    std::vector<int16_t> out(1152 * 2);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    int64_t frames = 0;
    size_t kept = 0;
    bool eof = false;
    while (!eof || stream.next_frame) {
        // Refills on the first pass or when libmad runs out of data. The undecoded tail starting
        // at next_frame moves to the front, and the rest of the buffer is filled from the file.
        if (stream.buffer == nullptr || stream.error == MAD_ERROR_BUFLEN) {
            kept = stream.next_frame ? static_cast<size_t>(stream.bufend - stream.next_frame) : 0;
            if (kept) std::memmove(in.data(), stream.next_frame, kept);
            size_t got = std::fread(in.data() + kept, 1, kReadBytes - kept, f);
            // The first empty read appends the zero guard once. A second empty read ends decoding.
            if (got == 0) {
                if (eof) break;
                eof = true;
                std::memset(in.data() + kept, 0, MAD_BUFFER_GUARD);
                got = MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&stream, in.data(), kept + got);
            // Clearing the error stops the refill branch from firing again on the next pass.
            stream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&frame, &stream) != 0) {
            // Skips recoverable frame errors, and loops back to refill on BUFLEN; any other error
            // stops decoding.
            if (MAD_RECOVERABLE(stream.error) || stream.error == MAD_ERROR_BUFLEN) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        const mad_pcm& p = synth.pcm;
        for (unsigned i = 0; i < p.length; ++i) {
            out[2 * i] = MadTo16(p.samples[0][i]);
            // Mono output is duplicated into both channels.
            out[2 * i + 1] = MadTo16(p.samples[p.channels > 1 ? 1 : 0][i]);
        }
        benchmark::DoNotOptimize(out.data());
        frames += p.length;
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    std::fclose(f);
    return frames;
}

int64_t DecodeVorbisfile(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return -1;
    std::vector<char> buf(kReadBytes);
    int64_t bytes = 0;
    int section = 0;
    // The arguments ask for little-endian, 2-byte, signed samples. Negative returns mark stream
    // errors, which are skipped; 0 is the end of the file.
    while (long n = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section)) {
        if (n < 0) continue;
        benchmark::DoNotOptimize(buf.data());
        bytes += n;
    }
    ov_clear(&vf);
    // Assumes 16-bit stereo: 4 bytes per frame.
    return bytes / 4;
}

int64_t DecodeLibFlac(const std::string& path) {
    struct Sink {
        std::vector<int16_t> out;
        int64_t frames = 0;
    } sink;
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* fr, const FLAC__int32* const buf[],
                    void* data) -> FLAC__StreamDecoderWriteStatus {
        auto* s = static_cast<Sink*>(data);
        const unsigned ch = fr->header.channels;
        // Interleaves libFLAC's per-channel int32 planes. The source is 16-bit, so the narrowing
        // cast keeps every value.
        s->out.resize(static_cast<size_t>(fr->header.blocksize) * ch);
        for (unsigned i = 0; i < fr->header.blocksize; ++i)
            for (unsigned c = 0; c < ch; ++c) s->out[i * ch + c] = static_cast<int16_t>(buf[c][i]);
        benchmark::DoNotOptimize(s->out.data());
        s->frames += fr->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // Decode errors are ignored, and decoding continues.
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_file(d, path.c_str(), write, nullptr, error, &sink);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    return sink.frames;
}

// For example, 1.0 → 32767, -1.0 → -32767, and 0.5 → 16384 (lrintf rounds 16383.5 to even).
int16_t FloatTo16(float v) { return static_cast<int16_t>(std::lrintf(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

int64_t DecodeFfmpeg(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    // The "file:" prefix makes FFmpeg treat the path as a plain file and not parse it as another
    // protocol or URL.
    if (avformat_open_input(&fmt, ("file:" + path).c_str(), nullptr, nullptr) < 0) return -1;
    const AVCodec* codec = nullptr;
    // Picks the audio stream and also sets codec to its decoder.
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    std::vector<int16_t> out;
    int64_t frames = 0;
    // Takes every frame the decoder has ready after a send, interleaving planar or packed 16-bit
    // and planar float. Any other sample format is written as silence.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, fr) == 0) {
            const int ch = fr->ch_layout.nb_channels;
            out.resize(static_cast<size_t>(fr->nb_samples) * ch);
            for (int i = 0; i < fr->nb_samples; ++i) {
                for (int c = 0; c < ch; ++c) {
                    int16_t& o = out[static_cast<size_t>(i * ch + c)];
                    switch (fr->format) {
                        case AV_SAMPLE_FMT_S16P: o = reinterpret_cast<const int16_t*>(fr->extended_data[c])[i]; break;
                        case AV_SAMPLE_FMT_S16: o = reinterpret_cast<const int16_t*>(fr->data[0])[i * ch + c]; break;
                        case AV_SAMPLE_FMT_FLTP: o = FloatTo16(reinterpret_cast<const float*>(fr->extended_data[c])[i]); break;
                        default: o = 0;
                    }
                }
            }
            benchmark::DoNotOptimize(out.data());
            frames += fr->nb_samples;
            av_frame_unref(fr);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) == 0) drain();
        av_packet_unref(pkt);
    }
    // A null packet puts the decoder into draining mode, so the final drain collects the frames it
    // still holds.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&fr);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return frames;
}

void Register(const char* name, int nFormat, int64_t (*raw)(const std::string&)) {
    // "Ours" is registered before "Raw", so in the default order Measure can fill in ours_vs_raw.
    // name must outlive the lambda; the string literals passed in do.
    benchmark::RegisterBenchmark((std::string(name) + "/Ours").c_str(), [name, nFormat](benchmark::State& s) {
        Measure(s, name, true, [nFormat](const std::string& p) { return DecodeOurs(p, nFormat); });
    })->Arg(nFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
    benchmark::RegisterBenchmark((std::string(name) + "/Raw").c_str(), [name, raw](benchmark::State& s) {
        Measure(s, name, false, raw);
    })->Arg(nFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
}

}  // namespace

int main(int argc, char** argv) {
    // Consumes the benchmark flags, such as --benchmark_filter, before the rows are registered.
    benchmark::Initialize(&argc, argv);
    // The WMA codec library, bound as the program does at start.
    if (!g_WMCodec.Load()) std::fprintf(stderr, "decode_bench: the WMA codec library could not be bound\n");
    Register("MP3", FMT_MP3, DecodeMad);
    Register("OGG", FMT_OGG, DecodeVorbisfile);
    Register("FLAC", FMT_FLAC, DecodeLibFlac);
    // APE and WMA both use FFmpeg as their raw decoder.
    Register("APE", FMT_APE, DecodeFfmpeg);
    Register("WMA", FMT_WMA, DecodeFfmpeg);
    benchmark::RunSpecifiedBenchmarks();
    g_WMCodec.Unload();
    // File builds the files on demand, so when the filter matched no row this creates them and
    // then removes them.
    for (int f : {FMT_MP3, FMT_OGG, FMT_FLAC, FMT_APE, FMT_WMA}) std::remove(File(f).c_str());
    benchmark::Shutdown();
    return 0;
}
