#include "codecs/flac/FlacDecode.h"

#include <algorithm>
#include <cstring>

#include "codecs/flac/FlacComments.h"
#include "platform/files.h"

namespace {

// The delivered sample width of a stored one: 8, 16, 24 or 32 bits.
int ContainerBits(int nBits) { return nBits <= 8 ? 8 : nBits <= 16 ? 16 : nBits <= 24 ? 24 : 32; }

}  // namespace

CFlacDecode::CFlacDecode() {
    Reset();
    ResetTag();
}

CFlacDecode::~CFlacDecode() {
    Close();
    DestroyDecoder();
}

bool CFlacDecode::CreateDecoder() {
    if (!m_pDecoder) m_pDecoder = FLAC__stream_decoder_new();
    return m_pDecoder != nullptr;
}

void CFlacDecode::DestroyDecoder() {
    if (m_pDecoder) FLAC__stream_decoder_delete(m_pDecoder);
    m_pDecoder = nullptr;
    m_pcm.clear();
    m_pcm.shrink_to_fit();
}

void CFlacDecode::Reset() {
    m_nSampleRate = 0;
    m_nSourceBits = 0;
    m_nBitsPerSample = 0;
    m_nChannels = 0;
    m_nBitrate = 0;
    m_fLength = 0;
    m_llTotalBytes = 0;
    m_llFileSize = 0;
    m_llTotalSamples = 0;
    m_strVendor.Empty();
    m_bAbort = false;
    m_bEndOfStream = false;
    m_nPcmPos = 0;
    m_nPcmBytes = 0;
    m_range.Reset();
    m_llPosition = 0;
    m_bOgg = false;
}

void CFlacDecode::ResetTag() {
    m_tag = VorbisTagRecord();
    m_strAllComments.Empty();
    m_bHasComments = false;
}

bool CFlacDecode::Open(LPCWSTR lpszPath, bool bOgg) {
    if (IsOpen()) Close();
    Reset();
    ResetTag();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    m_bOgg = bOgg;
    if (!CreateDecoder()) return false;
    m_pFile = _wfopen(m_strPath.c_str(), L"rb");
    if (!m_pFile) {
        Close();
        return false;
    }
    FLAC__stream_decoder_set_metadata_respond_all(m_pDecoder);
    // The object reads the file through the callbacks, so it owns the
    // FILE* whatever the library does.
    const FLAC__StreamDecoderInitStatus status =
        bOgg ? FLAC__stream_decoder_init_ogg_stream(m_pDecoder, ReadCallback, SeekCallback, TellCallback,
                                                    LengthCallback, EofCallback, WriteCallback, MetadataCallback,
                                                    ErrorCallback, this)
             : FLAC__stream_decoder_init_stream(m_pDecoder, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                                EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        Close();
        return false;
    }
    m_bOpen = true;
    // The metadata, then the first frame (into the PCM buffer).
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_pDecoder) || m_nSampleRate <= 0 ||
        !FLAC__stream_decoder_process_single(m_pDecoder) || m_bAbort) {
        Close();
        return false;
    }
    if (FLAC__stream_decoder_get_state(m_pDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM) m_bEndOfStream = true;
    m_nChannels = static_cast<int>(FLAC__stream_decoder_get_channels(m_pDecoder));
    m_nSourceBits = static_cast<int>(FLAC__stream_decoder_get_bits_per_sample(m_pDecoder));
    m_nBitsPerSample = ContainerBits(m_nSourceBits);
    m_nSampleRate = static_cast<int>(FLAC__stream_decoder_get_sample_rate(m_pDecoder));
    m_llTotalSamples = static_cast<INT64>(FLAC__stream_decoder_get_total_samples(m_pDecoder));
    m_fLength = m_nSampleRate > 0 ? static_cast<double>(m_llTotalSamples) / m_nSampleRate : 0;
    m_llTotalBytes = static_cast<INT64>(m_nChannels) * (m_nBitsPerSample / 8) * m_llTotalSamples;
    ULONGLONG size = 0;
    m_llFileSize = GetFileSize64(m_strPath.c_str(), &size) ? static_cast<INT64>(size) : 0;
    const INT64 lengthMs = static_cast<INT64>(m_fLength * 1000);
    m_nBitrate = lengthMs > 0 ? static_cast<int>(m_llFileSize * 8 / lengthMs) : 0;
    return true;
}

void CFlacDecode::Close() {
    if (m_pDecoder) FLAC__stream_decoder_finish(m_pDecoder);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bOpen = false;
    m_strPath.Empty();
    Reset();
    ResetTag();
}

FLAC__StreamDecoderReadStatus CFlacDecode::ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                        size_t* bytes, void* client) {
    FILE* f = static_cast<CFlacDecode*>(client)->m_pFile;
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = std::fread(buffer, 1, *bytes, f);
    if (std::ferror(f)) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus CFlacDecode::SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                        void* client) {
    FILE* f = static_cast<CFlacDecode*>(client)->m_pFile;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus CFlacDecode::TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                        void* client) {
    const off_t at = ftello(static_cast<CFlacDecode*>(client)->m_pFile);
    if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus CFlacDecode::LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                            void* client) {
    ULONGLONG size = 0;
    if (!GetFileSize64(static_cast<CFlacDecode*>(client)->m_strPath.c_str(), &size))
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool CFlacDecode::EofCallback(const FLAC__StreamDecoder*, void* client) {
    return std::feof(static_cast<CFlacDecode*>(client)->m_pFile) != 0;
}

FLAC__StreamDecoderWriteStatus CFlacDecode::WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                          const FLAC__int32* const buffer[], void* client) {
    CFlacDecode* self = static_cast<CFlacDecode*>(client);
    if (self->m_bAbort) {
        self->m_bAbort = false;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int channels = static_cast<int>(frame->header.channels);
    // Every frame is delivered at the stream's width; a frame that stores
    // fewer bits is shifted up like the rest.
    const int width = self->m_nBitsPerSample > 0 ? self->m_nBitsPerSample : ContainerBits(self->m_nSourceBits);
    const int bits = static_cast<int>(frame->header.bits_per_sample);
    if (channels != self->m_nChannels || bits <= 0 || bits > width) {
        self->m_nPcmBytes = 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int shift = width - bits;
    const size_t bytesPerSample = static_cast<size_t>(width / 8);
    const size_t block = frame->header.blocksize;
    const size_t need = block * static_cast<size_t>(channels) * bytesPerSample;
    if (self->m_pcm.size() < need) self->m_pcm.resize(need);
    BYTE* out = self->m_pcm.data();
    for (size_t i = 0; i < block; ++i)
        for (int c = 0; c < channels; ++c) {
            const FLAC__int32 v = buffer[c][i];
            const uint32_t u = static_cast<uint32_t>(v) << shift;
            switch (bytesPerSample) {
                case 1: *out++ = static_cast<BYTE>(u + 128); break;
                case 2:
                    *out++ = static_cast<BYTE>(u);
                    *out++ = static_cast<BYTE>(u >> 8);
                    break;
                case 3:
                    *out++ = static_cast<BYTE>(u);
                    *out++ = static_cast<BYTE>(u >> 8);
                    *out++ = static_cast<BYTE>(u >> 16);
                    break;
                default:
                    *out++ = static_cast<BYTE>(u);
                    *out++ = static_cast<BYTE>(u >> 8);
                    *out++ = static_cast<BYTE>(u >> 16);
                    *out++ = static_cast<BYTE>(u >> 24);
                    break;
            }
        }
    self->m_nPcmPos = 0;
    self->m_nPcmBytes = need;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void CFlacDecode::MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    CFlacDecode* self = static_cast<CFlacDecode*>(client);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const FLAC__StreamMetadata_StreamInfo& si = metadata->data.stream_info;
        self->m_nSampleRate = static_cast<int>(si.sample_rate);
        self->m_nChannels = static_cast<int>(si.channels);
        self->m_nSourceBits = static_cast<int>(si.bits_per_sample);
        self->m_nBitsPerSample = ContainerBits(self->m_nSourceBits);
    } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !self->m_bHasComments) {
        // The first block only: the tag is read by other threads once the
        // file is open.
        self->ParseCommentBlock(metadata->data.vorbis_comment);
    }
}

void CFlacDecode::ParseCommentBlock(const FLAC__StreamMetadata_VorbisComment& vc) {
    ResetTag();
    ParseFlacComments(vc, &m_tag, &m_strVendor, &m_strAllComments);
    m_bHasComments = true;
}

void CFlacDecode::ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
    // Lost sync is skipped over; a bad header, a CRC mismatch or an
    // unparseable stream stops the decoding at the next frame.
    static_cast<CFlacDecode*>(client)->m_bAbort = status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC;
}

void CFlacDecode::ApplyPendingSeek() {
    INT64 target = 0;
    if (!m_range.TakeSeek(&target)) return;
    m_nPcmBytes = 0;
    m_nPcmPos = 0;
    m_bEndOfStream = false;
    m_bAbort = false;
    bool ok = FLAC__stream_decoder_seek_absolute(m_pDecoder, static_cast<FLAC__uint64>(target));
    if (!ok) {
        // A failed seek leaves the decoder needing a flush; try once more
        // from a clean state.
        m_nPcmBytes = 0;
        FLAC__stream_decoder_flush(m_pDecoder);
        ok = FLAC__stream_decoder_seek_absolute(m_pDecoder, static_cast<FLAC__uint64>(target));
    }
    if (!ok) {
        m_nPcmBytes = 0;
        m_bEndOfStream = true;
    }
    m_llPosition = target;
}

INT64 CFlacDecode::LengthMs() const { return m_fLength > 0 ? static_cast<INT64>(m_fLength * 1000.0) : 0; }

int CFlacDecode::GetBytesPerSecond(bool bPcm) const {
    if (m_fLength <= 0) return 0;
    return static_cast<int>(static_cast<double>(bPcm ? m_llTotalBytes : m_llFileSize) / m_fLength);
}

UINT CFlacDecode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bOpen || !pBuf || m_nChannels <= 0 || m_nBitsPerSample <= 0) return 0;
    ApplyPendingSeek();
    const UINT frameBytes = static_cast<UINT>(m_nChannels * (m_nBitsPerSample / 8));
    nBytes -= nBytes % frameBytes;
    if (!m_range.CapToStop(&nBytes, frameBytes, m_llPosition, m_nSampleRate, LengthMs())) return 0;
    BYTE* out = static_cast<BYTE*>(pBuf);
    UINT got = 0;
    while (got < nBytes) {
        if (m_nPcmBytes == 0) {
            if (m_bEndOfStream) break;
            const bool ok = FLAC__stream_decoder_process_single(m_pDecoder) != 0;
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_pDecoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM) m_bEndOfStream = true;
            if (m_nPcmBytes == 0) {
                if (!ok || m_bEndOfStream || state >= FLAC__STREAM_DECODER_OGG_ERROR) {
                    m_bEndOfStream = true;
                    break;
                }
                continue;  // a metadata block or a skipped stretch
            }
        }
        const size_t n = std::min<size_t>(m_nPcmBytes, nBytes - got);
        std::memcpy(out + got, m_pcm.data() + m_nPcmPos, n);
        m_nPcmPos += n;
        m_nPcmBytes -= n;
        got += static_cast<UINT>(n);
    }
    got -= got % frameBytes;
    m_llPosition += got / frameBytes;
    return got;
}

INT64 CFlacDecode::GetDuration(bool bSeconds, bool bInRange) const {
    const INT64 length = LengthMs();
    if (!bInRange || length <= 0) return bSeconds ? static_cast<INT64>(m_fLength) : length;
    return m_range.Duration(length, bSeconds);
}

INT64 CFlacDecode::GetPosition(bool bSeconds, bool bInRange) const {
    if (!m_bOpen || m_nSampleRate <= 0) return 0;
    return m_range.Position(m_llPosition * 1000 / m_nSampleRate, bSeconds, bInRange);
}

void CFlacDecode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    double f = 0;
    if (m_llTotalSamples <= 0 || !m_range.FileFraction(llNum, llDen, bInRange, LengthMs(), &f)) return;
    m_range.RequestSeek(static_cast<INT64>(f * static_cast<double>(m_llTotalSamples - 1)));
}

INT64 CFlacDecode::SeekMs(INT64 llMs) {
    const INT64 length = LengthMs();
    if (llMs < 0 || m_llTotalSamples <= 0) return 0;
    if (length <= 0) return length;
    const INT64 target =
        llMs > length ? m_llTotalSamples - 1
                      : static_cast<INT64>(static_cast<double>(llMs) / static_cast<double>(length) *
                                           static_cast<double>(m_llTotalSamples - 1));
    m_range.RequestSeek(target);
    return target;
}

INT64 CFlacDecode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    return m_range.Narrow(llStartMs, llEndMs, LengthMs()) ? SeekMs(m_llRangeStartMs) : 0;
}
