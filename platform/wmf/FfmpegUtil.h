// Small helpers shared by the reader and the writer over FFmpeg.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

#include "platform/wintypes.h"

namespace wmf {

struct FormatInputCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecCloser {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct SwrCloser {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using InputPtr = std::unique_ptr<AVFormatContext, FormatInputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using SwrPtr = std::unique_ptr<SwrContext, SwrCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoCloser>;

// The packed sample format of integer PCM of these bits (24 travels as
// 32 and is packed by the caller); AV_SAMPLE_FMT_NONE for others.
inline AVSampleFormat PcmSampleFormat(int bits) {
    switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case 24:
    case 32: return AV_SAMPLE_FMT_S32;
    default: return AV_SAMPLE_FMT_NONE;
    }
}

// A PCM wave format that the reader and writer take.
inline bool IsUsablePcm(const WAVEFORMATEX& w) {
    return w.wFormatTag == 1 && w.nChannels >= 1 && w.nChannels <= 8 && w.nSamplesPerSec >= 1000 &&
           w.nSamplesPerSec <= 192000 && PcmSampleFormat(w.wBitsPerSample) != AV_SAMPLE_FMT_NONE;
}

inline WAVEFORMATEX MakePcm(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX w{};
    w.wFormatTag = 1;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    w.nAvgBytesPerSec = w.nBlockAlign * rate;
    return w;
}

// FFmpeg's own log stays quiet: this runtime reports by its results, and
// a damaged file must not fill the program's terminal.  Called by every
// object that uses FFmpeg before it does.
inline void QuietFfmpegLog() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

}  // namespace wmf
