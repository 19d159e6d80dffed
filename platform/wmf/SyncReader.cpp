// The synchronous reader: FFmpeg's demuxer and decoders for the samples,
// our own header code for the attributes and the duration.
//
// Positions count the samples of a decode from the file's start.  A
// decoder starts some packets into the stream, so those count from the
// time stamp of the first sample such a decode delivers.  A seek resumes
// decoding a few frames before its target and drops what comes before it:
// the first frame after the jump, which lacks the overlap of the one
// before, and the rest up to the target.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text.h"
#include "platform/wmf/Buffer.h"
#include "platform/wmf/FfmpegUtil.h"
#include "platform/wmf/HeaderInfo.h"

namespace wmf {
namespace {

class CSyncReader final : public IWMSyncReader {
public:
    HRESULT Open(LPCWSTR pwszFilename) override;
    HRESULT Close() override;
    HRESULT GetOutputCount(DWORD* pcOutputs) override;
    HRESULT GetOutputProps(DWORD dwOutputNum, WM_OUTPUT_INFO* pInfo) override;
    HRESULT SetOutputProps(DWORD dwOutputNum, const WAVEFORMATEX* pwfx) override;
    HRESULT GetStreamNumberForOutput(DWORD dwOutputNum, WORD* pwStreamNum) override;
    HRESULT SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) override;
    HRESULT GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime, QWORD* pcnsDuration,
                          DWORD* pdwFlags, DWORD* pdwOutputNum, WORD* pwStreamNum) override;
    HRESULT SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) override;
    HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) override;

private:
    struct Output {
        int nStream = -1;  // FFmpeg's stream index
        WORD wNumber = 0;
        WMT_MAJOR_TYPE major = WMMEDIATYPE_Other;
        WAVEFORMATEX wfx{};
    };

    bool OpenDecoder();
    bool MakeResampler(const AVFrame* f);
    // Decodes until a frame comes out; false at the end or on an error.
    bool NextFrame(HRESULT* phr);
    // The time stamp of the frame in samples of the stream's rate.
    INT64 FrameStamp(const AVFrame* f) const;
    // Learns, by decoding the file's first frame, where a decode from the
    // start begins and how long its frames are.  False when it cannot.
    bool LearnStart();
    // Moves the demuxer and the decoder so that decoding reaches the
    // output frame llTarget with at least nLead frames of the stream
    // before it (from the file's start when those reach back that far).
    bool Reposition(INT64 llTarget, int nLead);
    INT64 ToOutput(INT64 streamSamples) const {
        return streamSamples * m_audio.wfx.nSamplesPerSec / m_nStreamRate;
    }
    INT64 FramesAt(QWORD cns) const { return static_cast<INT64>(cns * m_audio.wfx.nSamplesPerSec / 10000000); }

    InputPtr m_input;
    CodecPtr m_codec;
    SwrPtr m_swr;
    FramePtr m_frame{av_frame_alloc()};
    PacketPtr m_packet{av_packet_alloc()};
    std::vector<Output> m_outputs;
    Output m_audio;          // the audio output the samples come from
    DWORD m_dwAudioOutput = 0;
    bool m_bHasAudio = false;
    std::shared_ptr<AsfHeader> m_header = std::make_shared<AsfHeader>();
    bool m_bDrained = false;
    // Positions in sample frames of the output format.
    INT64 m_llNext = 0;       // start of the next sample handed out
    INT64 m_llSkipTo = -1;    // after a seek: frames before this are dropped
    INT64 m_llEnd = -1;       // end of the file or range; -1 none
    bool m_bNeedPosition = false;
    bool m_bDropFrame = false;  // after a jump: the next decoded frame is not played
    int m_nLead = 0;            // frames decoded before a seek's target
    int m_nStreamRate = 0;      // the decoder's rate
    INT64 m_llStartStamp = -1;  // time stamp of a decode's first sample, in samples of the stream; -1 not known
    INT64 m_llFrameLength = 0;  // samples of the stream in that first frame
};

HRESULT CSyncReader::Open(LPCWSTR pwszFilename) {
    if (!pwszFilename) return E_INVALIDARG;
    Close();
    std::string path = PathToUtf8(pwszFilename);
    AsfHeader header;
    if (!ReadAsfHeader(path, &header)) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return NS_E_FILE_NOT_FOUND;
        std::fclose(f);
        return NS_E_INVALID_DATA;
    }
    AVFormatContext* ctx = nullptr;
    const AVInputFormat* asf = av_find_input_format("asf");
    if (avformat_open_input(&ctx, path.c_str(), asf, nullptr) < 0) return NS_E_INVALID_DATA;
    m_input.reset(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        Close();
        return NS_E_INVALID_DATA;
    }
    *m_header = std::move(header);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        Output o;
        o.nStream = static_cast<int>(i);
        o.wNumber = static_cast<WORD>(ctx->streams[i]->id > 0 ? ctx->streams[i]->id : static_cast<int>(i) + 1);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            o.major = WMMEDIATYPE_Audio;
            int ch = std::min(par->ch_layout.nb_channels, 8);
            int bits = 16;
            o.wfx = MakePcm(static_cast<DWORD>(par->sample_rate), static_cast<WORD>(bits), static_cast<WORD>(ch));
            if (!m_bHasAudio && IsUsablePcm(o.wfx)) {
                m_bHasAudio = true;
                m_nStreamRate = par->sample_rate;
                m_audio = o;
                m_dwAudioOutput = static_cast<DWORD>(m_outputs.size());
            }
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            o.major = WMMEDIATYPE_Video;
        }
        m_outputs.push_back(o);
    }
    if (m_bHasAudio && !OpenDecoder()) {
        Close();
        return NS_E_INVALID_DATA;
    }
    QWORD cns = m_header->Duration();
    m_llEnd = cns ? FramesAt(cns) : -1;
    return S_OK;
}

bool CSyncReader::OpenDecoder() {
    const AVCodecParameters* par = m_input->streams[m_audio.nStream]->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec) return false;
    m_codec.reset(avcodec_alloc_context3(dec));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), par) < 0) return false;
    if (avcodec_open2(m_codec.get(), dec, nullptr) < 0) return false;
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = static_cast<int>(i) == m_audio.nStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_swr.reset();
    return true;
}

bool CSyncReader::MakeResampler(const AVFrame* f) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, m_audio.wfx.nChannels);
    SwrContext* s = nullptr;
    int r = swr_alloc_set_opts2(&s, &out, PcmSampleFormat(m_audio.wfx.wBitsPerSample),
                                static_cast<int>(m_audio.wfx.nSamplesPerSec), const_cast<AVChannelLayout*>(&f->ch_layout),
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (r < 0 || swr_init(s) < 0) {
        swr_free(&s);
        return false;
    }
    m_swr.reset(s);
    return true;
}

HRESULT CSyncReader::Close() {
    m_swr.reset();
    m_codec.reset();
    m_input.reset();
    m_outputs.clear();
    m_audio = Output();
    m_bHasAudio = false;
    m_bDrained = false;
    m_llNext = 0;
    m_llSkipTo = -1;
    m_llEnd = -1;
    m_bNeedPosition = false;
    m_bDropFrame = false;
    m_nLead = 0;
    m_nStreamRate = 0;
    m_llStartStamp = -1;
    m_llFrameLength = 0;
    *m_header = AsfHeader();
    return S_OK;
}

HRESULT CSyncReader::GetOutputCount(DWORD* pcOutputs) {
    if (!pcOutputs) return E_POINTER;
    if (!m_input) return NS_E_INVALID_REQUEST;
    *pcOutputs = static_cast<DWORD>(m_outputs.size());
    return S_OK;
}

HRESULT CSyncReader::GetOutputProps(DWORD dwOutputNum, WM_OUTPUT_INFO* pInfo) {
    if (!pInfo) return E_POINTER;
    if (dwOutputNum >= m_outputs.size()) return E_INVALIDARG;
    const Output& o = (m_bHasAudio && dwOutputNum == m_dwAudioOutput) ? m_audio : m_outputs[dwOutputNum];
    pInfo->majortype = o.major;
    pInfo->wStreamNum = o.wNumber;
    pInfo->wfx = o.wfx;
    return S_OK;
}

HRESULT CSyncReader::SetOutputProps(DWORD dwOutputNum, const WAVEFORMATEX* pwfx) {
    if (!pwfx) return E_POINTER;
    if (!m_bHasAudio || dwOutputNum != m_dwAudioOutput) return E_INVALIDARG;
    if (!IsUsablePcm(*pwfx)) return NS_E_INVALID_INPUT_FORMAT;
    WAVEFORMATEX w = MakePcm(pwfx->nSamplesPerSec, pwfx->wBitsPerSample, pwfx->nChannels);
    if (w.nSamplesPerSec != m_audio.wfx.nSamplesPerSec) {
        // Positions count in frames of the output format.
        m_llNext = m_llNext * w.nSamplesPerSec / m_audio.wfx.nSamplesPerSec;
        if (m_llSkipTo >= 0) m_llSkipTo = m_llSkipTo * w.nSamplesPerSec / m_audio.wfx.nSamplesPerSec;
        if (m_llEnd >= 0) m_llEnd = m_llEnd * w.nSamplesPerSec / m_audio.wfx.nSamplesPerSec;
    }
    m_audio.wfx = w;
    m_swr.reset();
    return S_OK;
}

HRESULT CSyncReader::GetStreamNumberForOutput(DWORD dwOutputNum, WORD* pwStreamNum) {
    if (!pwStreamNum) return E_POINTER;
    if (dwOutputNum >= m_outputs.size()) return E_INVALIDARG;
    *pwStreamNum = m_outputs[dwOutputNum].wNumber;
    return S_OK;
}

HRESULT CSyncReader::SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) {
    for (const Output& o : m_outputs)
        if (o.wNumber == wStreamNum) return fCompressed ? E_NOTIMPL : S_OK;
    return E_INVALIDARG;
}

bool CSyncReader::NextFrame(HRESULT* phr) {
    *phr = S_OK;
    for (;;) {
        int r = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (r == 0) return true;
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) {
            *phr = NS_E_INVALID_DATA;
            return false;
        }
        if (m_bDrained) return false;
        r = av_read_frame(m_input.get(), m_packet.get());
        if (r < 0) {
            m_bDrained = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_audio.nStream) {
            // A damaged packet is skipped, as a player would.
            avcodec_send_packet(m_codec.get(), m_packet.get());
        }
        av_packet_unref(m_packet.get());
    }
}

HRESULT CSyncReader::GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime,
                                   QWORD* pcnsDuration, DWORD* pdwFlags, DWORD* pdwOutputNum, WORD* pwStreamNum) {
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    if (!m_input) return NS_E_INVALID_REQUEST;
    if (!m_bHasAudio || (wStreamNum != 0 && wStreamNum != m_audio.wNumber)) return NS_E_NO_MORE_SAMPLES;
    const int block = m_audio.wfx.nBlockAlign;
    const bool pack24 = m_audio.wfx.wBitsPerSample == 24;
    const int outBytes = pack24 ? 4 * m_audio.wfx.nChannels : block;
    for (;;) {
        if (m_llEnd >= 0 && m_llNext >= m_llEnd) return NS_E_NO_MORE_SAMPLES;
        HRESULT hr = S_OK;
        if (!NextFrame(&hr)) return FAILED(hr) ? hr : NS_E_NO_MORE_SAMPLES;
        AVFrame* f = m_frame.get();
        if (!m_swr && !MakeResampler(f)) return NS_E_INVALID_DATA;
        if (m_llStartStamp < 0 && !m_bNeedPosition) {
            // A decode from the start: its first frame is sample 0.
            m_llStartStamp = std::max<INT64>(FrameStamp(f), 0);
            m_llFrameLength = f->nb_samples;
        }
        if (m_bDropFrame) {
            m_bDropFrame = false;
            av_frame_unref(f);
            continue;
        }
        if (m_bNeedPosition) {
            // The first frame played after a jump tells where we are, by its
            // time stamp, on the grid of the frames of a decode from the
            // start where the stamp's rounding leaves it near one.
            INT64 at = FrameStamp(f);
            if (at == AV_NOPTS_VALUE) at = m_llStartStamp;
            at -= m_llStartStamp;
            if (m_llFrameLength > 0) {
                const INT64 grid = (at + m_llFrameLength / 2) / m_llFrameLength * m_llFrameLength;
                if (std::abs(grid - at) <= m_nStreamRate / 1000 + 1) at = grid;
            }
            m_llNext = ToOutput(std::max<INT64>(at, 0));
            m_bNeedPosition = false;
            if (m_llSkipTo >= 0 && m_llNext > m_llSkipTo && m_nLead > 0) {
                // Landed past the target: from further back.
                av_frame_unref(f);
                if (!Reposition(m_llSkipTo, m_nLead * 4)) return NS_E_INVALID_DATA;
                continue;
            }
        }
        int room = swr_get_out_samples(m_swr.get(), f->nb_samples);
        if (room <= 0) continue;
        std::vector<BYTE> tmp(static_cast<size_t>(room) * static_cast<size_t>(outBytes));
        uint8_t* out[1] = {tmp.data()};
        int got = swr_convert(m_swr.get(), out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        av_frame_unref(f);
        if (got < 0) return NS_E_INVALID_DATA;
        INT64 start = m_llNext;
        INT64 first = 0, count = got;
        if (m_llSkipTo > start) first = std::min<INT64>(m_llSkipTo - start, got);
        if (m_llEnd >= 0) count = std::min<INT64>(count, m_llEnd - start);
        m_llNext += got;
        if (count <= first) continue;
        if (m_llSkipTo >= 0 && m_llNext >= m_llSkipTo) m_llSkipTo = -1;
        auto* b = new CBuffer(static_cast<DWORD>((count - first) * block));
        const BYTE* src = tmp.data() + first * outBytes;
        if (pack24) {
            BYTE* dst = b->Bytes().data();
            for (INT64 i = 0; i < (count - first) * m_audio.wfx.nChannels; ++i) std::memcpy(dst + i * 3, src + i * 4 + 1, 3);
        } else {
            std::memcpy(b->Bytes().data(), src, static_cast<size_t>((count - first) * block));
        }
        *ppSample = b;
        INT64 t = start + first;
        if (pcnsSampleTime) *pcnsSampleTime = static_cast<QWORD>(t) * 10000000 / m_audio.wfx.nSamplesPerSec;
        if (pcnsDuration) *pcnsDuration = static_cast<QWORD>(count - first) * 10000000 / m_audio.wfx.nSamplesPerSec;
        if (pdwFlags) *pdwFlags = 0;
        if (pdwOutputNum) *pdwOutputNum = m_dwAudioOutput;
        if (pwStreamNum) *pwStreamNum = m_audio.wNumber;
        return S_OK;
    }
}

HRESULT CSyncReader::SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) {
    if (!m_input || !m_bHasAudio) return NS_E_INVALID_REQUEST;
    if (cnsDuration < 0) return E_INVALIDARG;
    const INT64 target = FramesAt(cnsStartTime);
    if (!Reposition(target, 4)) return NS_E_INVALID_REQUEST;
    m_llSkipTo = target;
    QWORD whole = m_header->Duration();
    INT64 end = whole ? FramesAt(whole) : -1;
    if (cnsDuration > 0) {
        INT64 rangeEnd = FramesAt(cnsStartTime + static_cast<QWORD>(cnsDuration));
        end = end >= 0 ? std::min(end, rangeEnd) : rangeEnd;
    }
    m_llEnd = end;
    return S_OK;
}

INT64 CSyncReader::FrameStamp(const AVFrame* f) const {
    INT64 ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, m_input->streams[m_audio.nStream]->time_base, AVRational{1, m_nStreamRate});
}

bool CSyncReader::LearnStart() {
    if (m_llStartStamp >= 0) return true;
    if (!Reposition(0, 0)) return false;
    HRESULT hr = S_OK;
    if (!NextFrame(&hr)) return false;
    m_llStartStamp = FrameStamp(m_frame.get());
    m_llFrameLength = m_frame->nb_samples;
    av_frame_unref(m_frame.get());
    return m_llStartStamp != AV_NOPTS_VALUE;
}

bool CSyncReader::Reposition(INT64 llTarget, int nLead) {
    AVStream* st = m_input->streams[m_audio.nStream];
    auto jump = [&](INT64 ts, int flags) {
        if (av_seek_frame(m_input.get(), m_audio.nStream, ts, flags) < 0) return false;
        avcodec_flush_buffers(m_codec.get());
        m_swr.reset();
        m_bDrained = false;
        return true;
    };
    auto fromStart = [&] {
        if (!jump(0, AVSEEK_FLAG_BACKWARD) && !jump(0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY)) return false;
        // Decoding as from the file's opening: the first frame is sample 0.
        m_llNext = 0;
        m_bNeedPosition = false;
        m_bDropFrame = false;
        m_nLead = 0;
        return true;
    };
    if (nLead <= 0) return fromStart();
    if (!LearnStart() || m_llFrameLength <= 0) {
        // No grid to count on: the time stamps as they are.
        if (!jump(av_rescale_q(llTarget, AVRational{1, static_cast<int>(m_audio.wfx.nSamplesPerSec)}, st->time_base),
                  AVSEEK_FLAG_BACKWARD))
            return fromStart();
        m_bNeedPosition = true;
        m_llStartStamp = std::max<INT64>(m_llStartStamp, 0);
        m_nLead = 0;
        return true;
    }
    const INT64 stamp = llTarget * m_nStreamRate / m_audio.wfx.nSamplesPerSec + m_llStartStamp -
                        static_cast<INT64>(nLead) * m_llFrameLength;
    if (stamp <= m_llStartStamp || nLead > 64) return fromStart();
    if (!jump(av_rescale_q(stamp, AVRational{1, m_nStreamRate}, st->time_base), AVSEEK_FLAG_BACKWARD))
        return fromStart();
    m_bNeedPosition = true;
    m_bDropFrame = true;
    m_nLead = nLead;
    return true;
}

HRESULT CSyncReader::GetHeaderInfo(IWMHeaderInfo3** ppHeader) {
    if (!ppHeader) return E_POINTER;
    if (!m_input) return NS_E_INVALID_REQUEST;
    *ppHeader = new CHeaderInfo(m_header, true);
    return S_OK;
}

}  // namespace
}  // namespace wmf

extern "C" HRESULT WMCreateSyncReader(void*, DWORD, IWMSyncReader** ppSyncReader) {
    if (!ppSyncReader) return E_POINTER;
    wmf::QuietFfmpegLog();
    *ppSyncReader = new wmf::CSyncReader();
    return S_OK;
}
