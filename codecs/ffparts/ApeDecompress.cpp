// IAPEDecompress over FFmpeg: our header reader checks the file and gives
// its information; FFmpeg's demuxer and decoder give the samples.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/ape/sdk/APEHeader.h"
#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ffparts/FfPartsImpl.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

struct InputCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecCloser {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The information of the file at strPath; false when it is not APE.
bool ReadFileInfo(const CString& strPath, ApeFileInfo* pInfo, int64_t* pFileSize) {
    FILE* f = _wfopen(strPath.c_str(), L"rb");
    if (!f) return false;
    struct stat st {};
    const int64_t size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    uint8_t lead[10] = {};
    const size_t nLead = std::fread(lead, 1, sizeof lead, f);
    const int64_t junk = ApeLeadingBytes(lead, nLead);
    bool ok = false;
    if (junk < size && fseeko(f, junk, SEEK_SET) == 0) {
        std::vector<uint8_t> head(8192);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        ok = ParseApeHeader(head.data(), head.size(), size - junk, pInfo);
        // Frames the seek table puts out of order or past the end would
        // have the frame reader ask for memory far beyond the file's size:
        // the file is read as far as its frames lie whole in it.
        std::vector<uint8_t> table(ok ? static_cast<size_t>(pInfo->nTotalFrames) * 4 : 0);
        ok = ok && fseeko(f, junk + pInfo->nSeekTableAt, SEEK_SET) == 0 &&
             std::fread(table.data(), 1, table.size(), f) == table.size();
        const int64_t whole = ok ? ApeWholeFrames(table.data(), pInfo->nTotalFrames, size - junk) : 0;
        if (ok && whole < pInfo->nTotalFrames) {
            pInfo->nTotalFrames = whole;
            pInfo->nFinalFrameBlocks = pInfo->nBlocksPerFrame;
            pInfo->nTotalBlocks = whole * pInfo->nBlocksPerFrame;
            pInfo->nWavDataBytes = pInfo->nTotalBlocks * pInfo->nBlockAlign;
        }
        ok = ok && whole > 0;
    }
    std::fclose(f);
    *pFileSize = size;
    return ok;
}

class CAPEDecompress final : public IAPEDecompress {
public:
    int Open(const CString& strPath) {
        if (!ReadFileInfo(strPath, &m_info, &m_nFileBytes)) return ERROR_INVALID_INPUT_FILE;
        // "file:" so that no part of a name is taken for a protocol.
        const std::string url = "file:" + PathToUtf8(strPath);
        AVFormatContext* fmt = nullptr;
        const AVInputFormat* ape = av_find_input_format("ape");
        if (avformat_open_input(&fmt, url.c_str(), ape, nullptr) < 0) return ERROR_INVALID_INPUT_FILE;
        m_input.reset(fmt);
        // The demuxer's header gives everything the decoder needs; probing
        // packets here would only cost time.
        const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) return ERROR_INVALID_INPUT_FILE;
        m_nStream = stream;
        AVStream* st = fmt->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || st->codecpar->codec_id != AV_CODEC_ID_APE) return ERROR_UNSUPPORTED_FILE_TYPE;
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec || avcodec_parameters_to_context(m_codec.get(), st->codecpar) < 0)
            return ERROR_INITIALIZING_UNMAC;
        // Each frame's checksum is checked and a mismatch is an error, so
        // that a damaged frame is found (FFmpeg only logs it otherwise).
        m_codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if (avcodec_open2(m_codec.get(), codec, nullptr) < 0) return ERROR_INITIALIZING_UNMAC;
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet) return ERROR_INSUFFICIENT_MEMORY;
        m_strPath = strPath;
        return ERROR_SUCCESS;
    }

    int GetData(char* pBuffer, int nBlocks, int* pBlocksRetrieved) override {
        if (pBlocksRetrieved) *pBlocksRetrieved = 0;
        if (!pBuffer || !pBlocksRetrieved || nBlocks < 0) return ERROR_BAD_PARAMETER;
        const size_t align = static_cast<size_t>(m_info.nBlockAlign);
        int got = 0;
        while (got < nBlocks) {
            if (m_pending.size() - m_nPendingPos >= align) {
                const size_t blocks =
                    std::min((m_pending.size() - m_nPendingPos) / align, static_cast<size_t>(nBlocks - got));
                std::memcpy(pBuffer + got * align, m_pending.data() + m_nPendingPos, blocks * align);
                m_nPendingPos += blocks * align;
                if (m_nPendingPos == m_pending.size()) {
                    m_pending.clear();
                    m_nPendingPos = 0;
                }
                got += static_cast<int>(blocks);
                m_nCurrentBlock += static_cast<int64_t>(blocks);
                continue;
            }
            if (m_nSilentBlocks > 0) {
                const int64_t blocks = std::min<int64_t>(m_nSilentBlocks, nBlocks - got);
                std::memset(pBuffer + got * align, m_info.nBitsPerSample == 8 ? 0x80 : 0,
                            static_cast<size_t>(blocks) * align);
                m_nSilentBlocks -= blocks;
                got += static_cast<int>(blocks);
                m_nCurrentBlock += blocks;
                continue;
            }
            if (m_bEnd) break;
            if (!DecodeMore()) m_bEnd = true;
        }
        *pBlocksRetrieved = got;
        if (got == 0 && m_nError != ERROR_SUCCESS) return m_nError;
        return ERROR_SUCCESS;
    }

    int Seek(int64_t nBlockOffset) override {
        if (nBlockOffset < 0) return ERROR_BAD_PARAMETER;
        nBlockOffset = std::min(nBlockOffset, m_info.nTotalBlocks);
        m_pending.clear();
        m_nPendingPos = 0;
        m_nSilentBlocks = 0;
        m_bEnd = false;
        m_bDrained = false;
        m_nError = ERROR_SUCCESS;
        if (av_seek_frame(m_input.get(), m_nStream, nBlockOffset, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(m_input.get(), m_nStream, 0, AVSEEK_FLAG_BACKWARD) < 0) {
            m_bEnd = true;
            m_nError = ERROR_IO_READ;
            return ERROR_IO_READ;
        }
        avcodec_flush_buffers(m_codec.get());
        m_nSkipTo = nBlockOffset;
        m_nDecodedBlock = -1;
        m_nCurrentBlock = nBlockOffset;
        return ERROR_SUCCESS;
    }

    int64_t GetInfo(APE_DECOMPRESS_FIELDS field, int64_t, int64_t) override {
        switch (field) {
            case APE_INFO_FILE_VERSION: return m_info.nVersion;
            case APE_INFO_COMPRESSION_LEVEL: return m_info.nCompressionLevel;
            case APE_INFO_FORMAT_FLAGS: return m_info.nFormatFlags;
            case APE_INFO_SAMPLE_RATE: return m_info.nSampleRate;
            case APE_INFO_BITS_PER_SAMPLE: return m_info.nBitsPerSample;
            case APE_INFO_BYTES_PER_SAMPLE: return m_info.nBitsPerSample / 8;
            case APE_INFO_CHANNELS: return m_info.nChannels;
            case APE_INFO_BLOCK_ALIGN: return m_info.nBlockAlign;
            case APE_INFO_BLOCKS_PER_FRAME: return m_info.nBlocksPerFrame;
            case APE_INFO_FINAL_FRAME_BLOCKS: return m_info.nFinalFrameBlocks;
            case APE_INFO_TOTAL_FRAMES: return m_info.nTotalFrames;
            case APE_INFO_WAV_HEADER_BYTES: return m_info.nWavHeaderBytes ? m_info.nWavHeaderBytes : 44;
            case APE_INFO_WAV_TERMINATING_BYTES: return m_info.nWavTerminatingBytes;
            case APE_INFO_WAV_DATA_BYTES: return m_info.nWavDataBytes;
            case APE_INFO_WAV_TOTAL_BYTES:
                return m_info.nWavDataBytes + (m_info.nWavHeaderBytes ? m_info.nWavHeaderBytes : 44) +
                       m_info.nWavTerminatingBytes;
            case APE_INFO_APE_TOTAL_BYTES: return m_nFileBytes;
            case APE_INFO_TOTAL_BLOCKS:
            case APE_DECOMPRESS_TOTAL_BLOCKS: return m_info.nTotalBlocks;
            case APE_INFO_LENGTH_MS:
            case APE_DECOMPRESS_LENGTH_MS: return LengthMs();
            case APE_INFO_AVERAGE_BITRATE:
            case APE_DECOMPRESS_AVERAGE_BITRATE: {
                const int64_t ms = LengthMs();
                return ms > 0 ? m_nFileBytes * 8 / ms : 0;  // bits per ms = kbit/s
            }
            case APE_INFO_DECOMPRESSED_BITRATE:
                return int64_t{m_info.nBitsPerSample} * m_info.nChannels * m_info.nSampleRate / 1000;
            case APE_INFO_PEAK_LEVEL: return m_info.nPeakLevel;
            case APE_INFO_TAG:
                if (!m_tag) m_tag = std::make_unique<CAPETag>(m_strPath.c_str(), true);
                return reinterpret_cast<int64_t>(m_tag.get());
            case APE_DECOMPRESS_CURRENT_BLOCK: return m_nCurrentBlock;
            case APE_DECOMPRESS_DAMAGED_FRAMES: return m_nDamagedFrames;
            case APE_DECOMPRESS_CURRENT_MS:
                return m_info.nSampleRate > 0 ? m_nCurrentBlock * 1000 / m_info.nSampleRate : 0;
            default: return 0;
        }
    }

private:
    int64_t LengthMs() const {
        return m_info.nSampleRate > 0 ? m_info.nTotalBlocks * 1000 / m_info.nSampleRate : 0;
    }

    // Decodes the next frame of the file into m_pending; false at the end.
    // A frame that does not decode whole (its checksum fails, its data
    // cannot be read) becomes silence of its length, and decoding goes on
    // with the next one.
    bool DecodeMore() {
        for (;;) {
            // Not a packet past the frames that lie whole in the file.
            if (m_nDecodedBlock >= m_info.nTotalBlocks) m_bDrained = true;
            if (m_bDrained) return false;
            if (av_read_frame(m_input.get(), m_packet.get()) < 0) {
                m_bDrained = true;
                return false;
            }
            if (m_packet->stream_index != m_nStream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            const int64_t first = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : std::max<int64_t>(m_nDecodedBlock, 0);
            const int64_t blocks = std::clamp<int64_t>(m_info.nTotalBlocks - first, 0, m_info.nBlocksPerFrame);
            m_nDecodedBlock = first;
            bool whole = avcodec_send_packet(m_codec.get(), m_packet.get()) == 0;
            av_packet_unref(m_packet.get());
            m_frameData.clear();
            int64_t got = 0;
            while (whole) {
                const int r = avcodec_receive_frame(m_codec.get(), m_frame.get());
                if (r == AVERROR(EAGAIN)) break;
                if (r < 0) {
                    whole = false;
                    break;
                }
                got += m_frame->nb_samples;
                whole = got <= blocks && AppendFrame(m_frame.get(), &m_frameData);
                av_frame_unref(m_frame.get());
            }
            if (!whole || got != blocks) {
                // The decoder starts again clean at the next frame.
                avcodec_flush_buffers(m_codec.get());
                m_frameData.clear();
                ++m_nDamagedFrames;
            }
            Deliver(blocks, whole && got == blocks);
            return true;
        }
    }

    // The frame just decoded (nBlocks blocks from m_nDecodedBlock: those
    // in m_frameData, or silence) to be delivered, from the block a seek
    // asked for on.  Silence is counted, not stored: a damaged header may
    // claim frames far longer than the file.
    void Deliver(int64_t nBlocks, bool bSound) {
        const int64_t skip = std::clamp<int64_t>(m_nSkipTo - m_nDecodedBlock, 0, nBlocks);
        m_nDecodedBlock += nBlocks;
        if (skip >= nBlocks) return;
        m_nSkipTo = 0;
        if (!bSound) {
            m_nSilentBlocks = nBlocks - skip;
            return;
        }
        const size_t from = static_cast<size_t>(skip) * m_info.nBlockAlign;
        if (from == 0 && m_nPendingPos == m_pending.size()) {
            // Nothing waits: the frame becomes the pending data without a copy.
            m_pending.swap(m_frameData);
            m_nPendingPos = 0;
            return;
        }
        m_pending.insert(m_pending.end(), m_frameData.begin() + static_cast<long>(from), m_frameData.end());
    }

    // The samples of fr, interleaved at the file's width, added to *pOut;
    // false when the frame is not in the file's format.
    bool AppendFrame(const AVFrame* fr, std::vector<uint8_t>* pOut) const {
        const int channels = m_info.nChannels;
        const int bytes = m_info.nBitsPerSample / 8;
        const int inBytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(fr->format));
        if (fr->ch_layout.nb_channels != channels || inBytes < bytes || fr->nb_samples < 0) return false;
        const size_t start = pOut->size();
        pOut->resize(start + static_cast<size_t>(fr->nb_samples) * m_info.nBlockAlign);
        uint8_t* out = pOut->data() + start;
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(fr->format));
        if (planar && bytes == 2 && inBytes == 2) {
            // 16-bit, the common case: interleaved sample by sample.
            for (int c = 0; c < channels; ++c) {
                const auto* src = reinterpret_cast<const int16_t*>(fr->extended_data[c]);
                for (int64_t i = 0; i < fr->nb_samples; ++i)
                    std::memcpy(out + (i * channels + c) * 2, src + i, 2);
            }
            return true;
        }
        for (int64_t i = 0; i < fr->nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                const uint8_t* src = planar ? fr->extended_data[c] + i * inBytes
                                            : fr->extended_data[0] + (i * channels + c) * inBytes;
                if (bytes == 3) {
                    // 24-bit samples arrive in the top bytes of 32.
                    std::memcpy(out, src + 1, 3);
                } else {
                    std::memcpy(out, src, static_cast<size_t>(bytes));
                }
                out += bytes;
            }
        }
        return true;
    }

    ApeFileInfo m_info;
    int64_t m_nFileBytes = 0;
    CString m_strPath;
    std::unique_ptr<AVFormatContext, InputCloser> m_input;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    std::unique_ptr<AVPacket, PacketCloser> m_packet;
    int m_nStream = 0;
    std::unique_ptr<CAPETag> m_tag;

    std::vector<uint8_t> m_frameData;  // the frame being decoded
    std::vector<uint8_t> m_pending;    // decoded, not yet delivered from m_nPendingPos on
    size_t m_nPendingPos = 0;
    int64_t m_nSilentBlocks = 0;  // silence of a damaged frame, not yet delivered
    int64_t m_nDamagedFrames = 0;
    int64_t m_nCurrentBlock = 0;     // next block GetData delivers
    int64_t m_nDecodedBlock = -1;    // block of the next decoded sample; -1 until a packet tells
    int64_t m_nSkipTo = 0;           // blocks before this are dropped (after a seek)
    bool m_bDrained = false;
    bool m_bEnd = false;
    int m_nError = ERROR_SUCCESS;
};

}  // namespace

IAPEDecompress* CreateFfmpegApeDecompress(const wchar_t* pFilename, int* pErrorCode) {
    int dummy = 0;
    int* err = pErrorCode ? pErrorCode : &dummy;
    if (!pFilename || !*pFilename) {
        *err = ERROR_INVALID_INPUT_FILE;
        return nullptr;
    }
    auto decompress = std::make_unique<CAPEDecompress>();
    *err = decompress->Open(pFilename);
    if (*err != ERROR_SUCCESS) return nullptr;
    return decompress.release();
}
