// Encoding 60 s of 44.1 kHz stereo at 128 kbit/s: through the codec
// library's exports (as a recording feeds them, 20 ms at a time) against
// FFmpeg's own wmav2 encoder and ASF muxer driven directly.  The goal: the
// exports at most 10 % slower.  Run it from a build without sanitizers.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "tests/wma/AsfLib.h"

using namespace wmatest;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kPiece = kRate / 50 * 4;  // 20 ms of 16-bit stereo

const std::vector<unsigned char>& Sound() {
    static const std::vector<unsigned char> pcm = Tone(kRate, 2, kSeconds, 440);
    return pcm;
}

void BM_Exports(benchmark::State& state) {
    // Clears the version variable so the library uses the runtime's own version, as the encoder
    // tests do, and a value left in the environment cannot pick another one.
    unsetenv("VELTRISCO_WMFVER");
    AsfLib lib(11);
    if (lib.InitWMDLL() != 1) {
        state.SkipWithError("InitWMDLL failed");
        return;
    }
    // The format index is looked up once, outside the timed loop: 128 kbit/s, not VBR, codec 0.
    const int idx = lib.EncodeGetFormatIndex(kRate, 16, 2, 128, 0, 0);
    const std::wstring path = Wide(Scratch("bench_exports.wma"));
    // The first call to Sound builds the tone here, before timing starts, so generating it is
    // never measured.
    const std::vector<unsigned char>& pcm = Sound();
    for (auto _ : state) {
        // Each iteration opens, writes and closes a whole file, so the header and the closing work
        // are timed along with the encoding.
        if (lib.EncodeOpenFile(path.c_str(), kRate, 16, 2, 0, idx, 0, nullptr) != 1) {
            state.SkipWithError("EncodeOpenFile failed");
            break;
        }
        // 60 s of stereo is 44100 × 60 × 4 = 10,584,000 bytes, exactly 3000 pieces of 3528, so the
        // min only matters if the tone's length changes.
        for (size_t at = 0; at < pcm.size(); at += kPiece)
            lib.EncodeWrite(pcm.data() + at, static_cast<int>(std::min<size_t>(kPiece, pcm.size() - at)));
        lib.EncodeCloseFile();
    }
    lib.UnInitWMDLL();
    // Each iteration consumes the whole 10,584,000-byte tone, so the reported rate compares
    // directly with BM_FfmpegWmav2.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pcm.size()));
}

// FFmpeg alone: s16 to float planar, wmav2 at 128 kbit/s, the ASF muxer.
bool FfmpegEncode(const std::string& path, const std::vector<unsigned char>& pcm) {
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVFormatContext* out = nullptr;
    // Fails before any codec context is allocated when no wmav2 encoder is built in.
    if (!enc || avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0) return false;
    AVCodecContext* c = avcodec_alloc_context3(enc);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 128000;
    c->time_base = AVRational{1, kRate};
    AVStream* st = avformat_new_stream(out, nullptr);
    // The && chain stops at the first failure, and the header is written only after the stream's
    // parameters are copied from the opened encoder.
    bool ok = avcodec_open2(c, enc, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0 &&
              avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    SwrContext* swr = nullptr;
    // Converts interleaved 16-bit samples to planar float at the same rate and channel layout,
    // because wmav2 takes only FLTP.
    ok = ok && swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, kRate, &c->ch_layout, AV_SAMPLE_FMT_S16,
                                   kRate, 0, nullptr) >= 0 &&
         swr_init(swr) >= 0;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        // Pulls packets until the encoder asks for more input or reports end of stream, and
        // rescales each one from the 1/44100 time base to the muxer's.
        while (avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(out, pkt);
        }
    };
    const int n = c->frame_size;
    // Each 16-bit stereo frame is 4 bytes, so this is the count of sample frames.
    const size_t frames = pcm.size() / 4;
    for (size_t at = 0; ok && at < frames; at += static_cast<size_t>(n)) {
        // k is n, except for the last step, which takes what is left.
        const int k = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), frames - at));
        av_frame_unref(f);
        f->nb_samples = n;
        f->format = c->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        av_frame_get_buffer(f, 0);
        // The frame always claims n samples, so a short last step is filled with silence first and
        // swr_convert writes only the first k.
        av_samples_set_silence(f->extended_data, 0, n, 2, c->sample_fmt);
        const uint8_t* in[1] = {pcm.data() + at * 4};
        swr_convert(swr, f->extended_data, n, in, k);
        // The pts counts samples, matching the time base of 1/kRate.
        f->pts = static_cast<int64_t>(at);
        ok = avcodec_send_frame(c, f) >= 0;
        drain();
    }
    // A null frame flushes the encoder, and the second drain collects its last packets before the
    // trailer.
    avcodec_send_frame(c, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    av_packet_free(&pkt);
    av_frame_free(&f);
    swr_free(&swr);
    avcodec_free_context(&c);
    avformat_free_context(out);
    return ok;
}

void BM_FfmpegWmav2(benchmark::State& state) {
    const std::string path = Scratch("bench_ffmpeg.wma");
    const std::vector<unsigned char>& pcm = Sound();
    for (auto _ : state)
        if (!FfmpegEncode(path, pcm)) {
            state.SkipWithError("ffmpeg's encoder failed");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pcm.size()));
}

// Wall-clock time over at least 3 s per benchmark; the two results are compared in ms per
// 60-second file.
BENCHMARK(BM_Exports)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FfmpegWmav2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
