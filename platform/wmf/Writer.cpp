// The writer: FFmpeg's standard audio encoder and ASF muxer for the
// audio, our own header code for the attributes and the exact duration.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text.h"
#include "platform/wmf/AsfHeader.h"
#include "platform/wmf/Buffer.h"
#include "platform/wmf/FfmpegUtil.h"
#include "platform/wmf/HeaderInfo.h"
#include "platform/wmf/Profile.h"

namespace wmf {
namespace {

class CWriter final : public IWMWriter {
public:
    ~CWriter() override { Abandon(); }

    HRESULT SetProfile(IWMProfile* pProfile) override;
    HRESULT SetOutputFilename(LPCWSTR pwszFilename) override;
    HRESULT GetInputCount(DWORD* pcInputs) override;
    HRESULT GetInputProps(DWORD dwInputNum, WAVEFORMATEX* pwfx) override;
    HRESULT SetInputProps(DWORD dwInputNum, const WAVEFORMATEX* pwfx) override;
    HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) override;
    HRESULT BeginWriting() override;
    HRESULT AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) override;
    HRESULT WriteSample(DWORD dwInputNum, QWORD cnsSampleTime, DWORD dwFlags, INSSBuffer* pSample) override;
    HRESULT Flush() override;
    HRESULT EndWriting() override;
    HRESULT GetOutputFile(int* pFd) override;
    HRESULT StartOver() override;

private:
    bool Encode(AVFrame* frame);  // null: flush
    bool EncodeFifo(bool bFinal);
    void Abandon();
    // The muxer's output: the file, written through its descriptor only.
    bool OpenOutput();
    // The muxer over the open file, its stream, its output and its header
    // (handed to the file at once: from here on the file is a whole ASF
    // file, empty until its packets come).
    bool StartMuxer();
    void FreeOutputContext();
    void CloseFile();
    // After a failed write: the file ends after its last whole packet, its
    // header says so, and it gets the attributes when there is room.
    HRESULT EndFailed();
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int WritePacket(void* opaque, const uint8_t* buf, int size);
#else
    static int WritePacket(void* opaque, uint8_t* buf, int size);
#endif
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);

    bool m_bHasProfile = false;
    WAVEFORMATEX m_stream{};    // the encoded stream (rate, channels, bit rate)
    WAVEFORMATEX m_input{};     // the PCM input
    bool m_bInputSet = false;
    std::string m_path;
    std::shared_ptr<AsfHeader> m_attrs = std::make_shared<AsfHeader>();

    AVFormatContext* m_out = nullptr;
    AVStream* m_avStream = nullptr;
    CodecPtr m_codec;
    SwrPtr m_swr;
    FifoPtr m_fifo;
    PacketPtr m_packet{av_packet_alloc()};
    INT64 m_llInputFrames = 0;  // PCM frames written
    INT64 m_llPts = 0;          // encoder frames sent, in samples
    INT64 m_llPacketEnd = 0;    // the end of the last packet out of the encoder, in samples
    INT64 m_llPtsShift = 0;     // the samples before a start over: the file's time begins there
    INT64 m_llInputShift = 0;   // the same in PCM frames
    bool m_bUnflushed = false;  // samples written since the last Flush
    bool m_bWriting = false;
    int m_fd = -1;              // the file being written
    int m_nWriteError = 0;      // errno of a write that failed
};

HRESULT CWriter::SetProfile(IWMProfile* pProfile) {
    if (m_bWriting) return NS_E_INVALID_REQUEST;
    if (!pProfile) return E_POINTER;
    DWORD n = 0;
    pProfile->GetStreamCount(&n);
    for (DWORD i = 0; i < n; ++i) {
        IWMStreamConfig* c = nullptr;
        if (FAILED(pProfile->GetStream(i, &c))) continue;
        WAVEFORMATEX w{};
        c->GetWaveFormat(&w);
        c->Release();
        if (w.wFormatTag == kWmaV2FormatTag && w.nChannels >= 1 && w.nChannels <= 2 && w.nSamplesPerSec > 0 &&
            w.nSamplesPerSec <= 48000 && w.nAvgBytesPerSec > 0) {
            m_stream = w;
            m_bHasProfile = true;
            if (!m_bInputSet) m_input = MakePcm(w.nSamplesPerSec, 16, w.nChannels);
            return S_OK;
        }
    }
    return NS_E_INVALID_INPUT_FORMAT;
}

HRESULT CWriter::SetOutputFilename(LPCWSTR pwszFilename) {
    if (m_bWriting) return NS_E_INVALID_REQUEST;
    if (!pwszFilename || !*pwszFilename) return E_INVALIDARG;
    m_path = PathToUtf8(pwszFilename);
    return S_OK;
}

HRESULT CWriter::GetInputCount(DWORD* pcInputs) {
    if (!pcInputs) return E_POINTER;
    *pcInputs = m_bHasProfile ? 1 : 0;
    return S_OK;
}

HRESULT CWriter::GetInputProps(DWORD dwInputNum, WAVEFORMATEX* pwfx) {
    if (!pwfx) return E_POINTER;
    if (!m_bHasProfile || dwInputNum != 0) return E_INVALIDARG;
    *pwfx = m_input;
    return S_OK;
}

HRESULT CWriter::SetInputProps(DWORD dwInputNum, const WAVEFORMATEX* pwfx) {
    if (m_bWriting) return NS_E_INVALID_REQUEST;
    if (!pwfx) return E_POINTER;
    if (!m_bHasProfile || dwInputNum != 0) return E_INVALIDARG;
    if (!IsUsablePcm(*pwfx)) return NS_E_INVALID_INPUT_FORMAT;
    m_input = MakePcm(pwfx->nSamplesPerSec, pwfx->wBitsPerSample, pwfx->nChannels);
    m_bInputSet = true;
    return S_OK;
}

HRESULT CWriter::GetHeaderInfo(IWMHeaderInfo3** ppHeader) {
    if (!ppHeader) return E_POINTER;
    *ppHeader = new CHeaderInfo(m_attrs, false);
    return S_OK;
}

HRESULT CWriter::BeginWriting() {
    if (m_bWriting) return NS_E_INVALID_REQUEST;
    if (!m_bHasProfile || m_path.empty()) return NS_E_NOT_CONFIGURED;
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!enc) return NS_E_NOT_CONFIGURED;
    if (avformat_alloc_output_context2(&m_out, nullptr, "asf", m_path.c_str()) < 0 || !m_out) return E_FAIL;
    m_out->flags |= AVFMT_FLAG_BITEXACT;
    m_codec.reset(avcodec_alloc_context3(enc));
    AVCodecContext* c = m_codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = static_cast<int>(m_stream.nSamplesPerSec);
    av_channel_layout_default(&c->ch_layout, m_stream.nChannels);
    c->bit_rate = static_cast<INT64>(m_stream.nAvgBytesPerSec) * 8;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->time_base = AVRational{1, c->sample_rate};
    HRESULT hr = E_FAIL;
    if (avcodec_open2(c, enc, nullptr) < 0) {
        hr = NS_E_INVALID_INPUT_FORMAT;
    } else {
        AVChannelLayout in{};
        av_channel_layout_default(&in, m_input.nChannels);
        SwrContext* s = nullptr;
        bool ok = swr_alloc_set_opts2(&s, &c->ch_layout, c->sample_fmt, c->sample_rate, &in,
                                      PcmSampleFormat(m_input.wBitsPerSample), static_cast<int>(m_input.nSamplesPerSec),
                                      0, nullptr) >= 0 &&
                  swr_init(s) >= 0;
        av_channel_layout_uninit(&in);
        m_swr.reset(s);
        m_fifo.reset(av_audio_fifo_alloc(c->sample_fmt, m_stream.nChannels, c->frame_size > 0 ? c->frame_size : 2048));
        if (ok && m_fifo && OpenOutput() && StartMuxer()) {
            m_bWriting = true;
            m_llInputFrames = 0;
            m_llPts = 0;
            m_llPacketEnd = 0;
            m_llPtsShift = 0;
            m_llInputShift = 0;
            m_bUnflushed = false;
            return S_OK;
        }
    }
    const bool made = m_fd >= 0;
    Abandon();
    if (made) std::remove(m_path.c_str());
    return hr;
}

bool CWriter::OpenOutput() {
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

bool CWriter::StartMuxer() {
    if (!m_out && (avformat_alloc_output_context2(&m_out, nullptr, "asf", m_path.c_str()) < 0 || !m_out))
        return false;
    m_out->flags |= AVFMT_FLAG_BITEXACT;
    m_avStream = avformat_new_stream(m_out, nullptr);
    if (!m_avStream || avcodec_parameters_from_context(m_avStream->codecpar, m_codec.get()) < 0) return false;
    m_avStream->time_base = m_codec->time_base;
    m_nWriteError = 0;
    constexpr int kBufferBytes = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    m_out->pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, WritePacket, SeekPacket) : nullptr;
    if (!m_out->pb) {
        av_free(buffer);
        return false;
    }
    m_out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The muxer keeps the packet it fills until it is full, and a Flush
    // cannot hand it on: packets of at most 0.2 s of the stream (the
    // muxer's 3200 bytes from 128 kbit/s up).
    const int packetBytes = std::clamp(static_cast<int>(m_stream.nAvgBytesPerSec / 5), 100, 3200);
    av_opt_set_int(m_out->priv_data, "packet_size", packetBytes, 0);
    if (avformat_write_header(m_out, nullptr) < 0) return false;
    avio_flush(m_out->pb);
    return m_out->pb->error == 0;
}

HRESULT CWriter::StartOver() {
    if (!m_bWriting) return NS_E_INVALID_REQUEST;
    // The muxer of the file that was goes, with the packet it fills; the
    // encoder, the resampler and what they hold stay.
    FreeOutputContext();
    m_avStream = nullptr;
    if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0 || !StartMuxer()) {
        // Nothing more can go in: the writer ends here.
        FreeOutputContext();
        m_bWriting = false;
        return E_FAIL;
    }
    m_llPtsShift = m_llPacketEnd;
    m_llInputShift = m_llPacketEnd * m_input.nSamplesPerSec / m_stream.nSamplesPerSec;
    m_bUnflushed = true;
    return S_OK;
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int CWriter::WritePacket(void* opaque, const uint8_t* buf, int size) {
#else
int CWriter::WritePacket(void* opaque, uint8_t* buf, int size) {
#endif
    auto* self = static_cast<CWriter*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = write(self->m_fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Part of a packet may be in: the end cuts it off.
            self->m_nWriteError = n < 0 ? errno : EIO;
            return AVERROR(self->m_nWriteError);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t CWriter::SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<CWriter*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(self->m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(self->m_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void CWriter::FreeOutputContext() {
    if (!m_out) return;
    if (m_out->pb) {
        av_freep(&m_out->pb->buffer);
        avio_context_free(&m_out->pb);
    }
    avformat_free_context(m_out);
    m_out = nullptr;
}

void CWriter::CloseFile() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

HRESULT CWriter::GetOutputFile(int* pFd) {
    if (!pFd) return E_POINTER;
    *pFd = m_bWriting ? m_fd : -1;
    return S_OK;
}

HRESULT CWriter::AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) {
    if (!ppSample) return E_POINTER;
    *ppSample = new CBuffer(dwSampleSize);
    return S_OK;
}

bool CWriter::Encode(AVFrame* frame) {
    if (avcodec_send_frame(m_codec.get(), frame) < 0) return false;
    for (;;) {
        int r = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        m_llPacketEnd = m_packet->pts + m_packet->duration;
        m_packet->pts -= m_llPtsShift;
        m_packet->dts -= m_llPtsShift;
        m_packet->stream_index = m_avStream->index;
        av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_avStream->time_base);
        if (av_interleaved_write_frame(m_out, m_packet.get()) < 0) return false;
    }
}

bool CWriter::EncodeFifo(bool bFinal) {
    const int n = m_codec->frame_size > 0 ? m_codec->frame_size : 2048;
    while (av_audio_fifo_size(m_fifo.get()) >= n || (bFinal && av_audio_fifo_size(m_fifo.get()) > 0)) {
        FramePtr f(av_frame_alloc());
        f->nb_samples = n;
        f->format = m_codec->sample_fmt;
        f->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &m_codec->ch_layout);
        if (av_frame_get_buffer(f.get(), 0) < 0) return false;
        av_samples_set_silence(f->extended_data, 0, n, m_stream.nChannels, m_codec->sample_fmt);
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(f->extended_data), n) < 0) return false;
        f->pts = m_llPts;
        m_llPts += n;
        if (!Encode(f.get())) return false;
    }
    return true;
}

HRESULT CWriter::WriteSample(DWORD dwInputNum, QWORD, DWORD, INSSBuffer* pSample) {
    if (!m_bWriting) return NS_E_INVALID_REQUEST;
    if (!pSample || dwInputNum != 0) return E_INVALIDARG;
    BYTE* p = nullptr;
    DWORD n = 0;
    pSample->GetBufferAndLength(&p, &n);
    const DWORD block = m_input.nBlockAlign;
    if (n % block != 0) return E_INVALIDARG;
    int frames = static_cast<int>(n / block);
    if (frames == 0) return S_OK;
    std::vector<BYTE> widened;
    const BYTE* src = p;
    if (m_input.wBitsPerSample == 24) {
        // Packed 24-bit into the high bytes of 32-bit samples.
        size_t samples = static_cast<size_t>(frames) * m_input.nChannels;
        widened.assign(samples * 4, 0);
        for (size_t i = 0; i < samples; ++i) std::memcpy(&widened[i * 4 + 1], p + i * 3, 3);
        src = widened.data();
    }
    int room = swr_get_out_samples(m_swr.get(), frames);
    FramePtr f(av_frame_alloc());
    f->nb_samples = room;
    f->format = m_codec->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &m_codec->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) return E_OUTOFMEMORY;
    const uint8_t* in[1] = {src};
    int got = swr_convert(m_swr.get(), f->extended_data, room, in, frames);
    if (got < 0) return E_FAIL;
    m_llInputFrames += frames;
    m_bUnflushed = true;
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(f->extended_data), got) < got)
        return E_OUTOFMEMORY;
    return EncodeFifo(false) ? S_OK : E_FAIL;
}

HRESULT CWriter::Flush() {
    if (!m_bWriting) return NS_E_INVALID_REQUEST;
    if (!m_bUnflushed) return S_OK;
    avio_flush(m_out->pb);
    if (m_out->pb->error < 0) return E_FAIL;
    // The muxer keeps the packet it is filling: the duration claimed may
    // run that much past the last packet on disk.
    const HRESULT hr =
        UpdateAsfProgress(m_fd, static_cast<QWORD>(m_llPacketEnd - m_llPtsShift) * 10000000 / m_stream.nSamplesPerSec);
    if (SUCCEEDED(hr)) m_bUnflushed = false;
    return hr;
}

HRESULT CWriter::EndWriting() {
    if (!m_bWriting) return NS_E_INVALID_REQUEST;
    m_bWriting = false;
    bool ok = true;
    // What the resampler still holds.
    int room = swr_get_out_samples(m_swr.get(), 0);
    if (room > 0) {
        FramePtr f(av_frame_alloc());
        f->nb_samples = room;
        f->format = m_codec->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &m_codec->ch_layout);
        ok = av_frame_get_buffer(f.get(), 0) >= 0;
        int got = ok ? swr_convert(m_swr.get(), f->extended_data, room, nullptr, 0) : -1;
        if (got > 0) av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(f->extended_data), got);
    }
    // The decoder gives back only whole frames after the first: one frame
    // of silence beyond the audio keeps its last partial frame.
    const int n = m_codec->frame_size > 0 ? m_codec->frame_size : 2048;
    if (m_llInputFrames > 0) {
        std::vector<float> zeros(static_cast<size_t>(n), 0.0f);
        std::vector<void*> planes(m_stream.nChannels, zeros.data());
        int partial = av_audio_fifo_size(m_fifo.get()) % n;
        int pad = (partial ? n - partial : 0) + n;
        while (pad > 0) {
            int k = std::min(pad, n);
            av_audio_fifo_write(m_fifo.get(), planes.data(), k);
            pad -= k;
        }
    }
    // After a failed write nothing more goes in (the muxer's output takes
    // no more), so the end is not asked for.
    ok = ok && m_out->pb->error == 0 && EncodeFifo(true) && Encode(nullptr);
    ok = ok && av_write_trailer(m_out) >= 0;
    if (ok) {
        avio_flush(m_out->pb);
        ok = m_out->pb->error == 0;
    }
    FreeOutputContext();
    m_codec.reset();
    m_swr.reset();
    m_fifo.reset();
    if (!ok || m_nWriteError) return EndFailed();
    // Our attributes and the exact length of the input, in the file the
    // writer made, wherever it is now.
    AsfHeader header;
    HRESULT hr = NS_E_INVALID_DATA;
    if (ReadAsfHeader(m_fd, &header)) {
        header.attributes = m_attrs->attributes;
        header.SetDuration(static_cast<QWORD>(m_llInputFrames - m_llInputShift) * 10000000 / m_input.nSamplesPerSec);
        hr = ReplaceAsfHeader(m_fd, header);
    }
    CloseFile();
    return hr;
}

HRESULT CWriter::EndFailed() {
    CutAsfToWholePackets(m_fd);
    AsfHeader header;
    if (ReadAsfHeader(m_fd, &header)) {
        header.attributes = m_attrs->attributes;
        // A file that cannot grow keeps the header it has.
        ReplaceAsfHeader(m_fd, header);
    }
    CloseFile();
    return E_FAIL;
}

void CWriter::Abandon() {
    FreeOutputContext();
    CloseFile();
    m_codec.reset();
    m_swr.reset();
    m_fifo.reset();
    m_bWriting = false;
}

}  // namespace
}  // namespace wmf

extern "C" HRESULT WMCreateWriter(void*, IWMWriter** ppWriter) {
    if (!ppWriter) return E_POINTER;
    wmf::QuietFfmpegLog();
    *ppWriter = new wmf::CWriter();
    return S_OK;
}
