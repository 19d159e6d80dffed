/*
 * Decodes a FLAC or Ogg FLAC file through libFLAC's stream decoder into interleaved little-endian
 * PCM. The static callbacks reach the object through the client pointer: the I/O callbacks use
 * m_pFile and m_strPath, MetadataCallback fills the format and tag, and WriteCallback hands each
 * frame to StoreFrame. StoreFrame appends the frame to m_queue as a Segment, preceded by silence
 * for any samples lost before it. ReadPcm drains that queue through TakeQueued and calls
 * process_single whenever the queue runs dry. Seeks are only recorded in m_range, and
 * ApplyPendingSeek carries them out at the start of the next ReadPcm, on the reading thread.
 */
#include "codecs/flac/FlacDecode.h"

#include <algorithm>
#include <cstring>

#include "codecs/flac/FlacComments.h"
#include "platform/files.h"

namespace {

// The delivered sample width of a stored one: 8, 16, 24 or 32 bits.
int ContainerBits(int nBits) { return nBits <= 8 ? 8 : nBits <= 16 ? 16 : nBits <= 24 ? 24 : 32; }

}  // namespace

// The fields get their closed-state values before the first Open.
CFlacDecode::CFlacDecode() {
    Reset();
    ResetTag();
}

// Only the destructor deletes the decoder. Close just finishes it, so one libFLAC decoder serves
// every Open of this object.
CFlacDecode::~CFlacDecode() {
    Close();
    DestroyDecoder();
}

bool CFlacDecode::CreateDecoder() {
    // An existing decoder is kept, so a reopen reuses the one that Close finished.
    if (!m_pDecoder) m_pDecoder = FLAC__stream_decoder_new();
    return m_pDecoder != nullptr;
}

void CFlacDecode::DestroyDecoder() {
    if (m_pDecoder) FLAC__stream_decoder_delete(m_pDecoder);
    m_pDecoder = nullptr;
    m_queue.clear();
    m_nQueuePos = 0;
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
    m_nDamagedFrames = 0;
    m_bFrameDamaged = false;
    m_bEndOfStream = false;
    m_llNextFrameSample = 0;
    m_llDrop = 0;
    m_queue.clear();
    m_nQueuePos = 0;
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
    // Closing first finishes the previous stream, which returns the decoder to a state in which it
    // can be initialized again.
    if (IsOpen()) Close();
    Reset();
    ResetTag();
    m_strError.Empty();
    // A null path becomes empty and is refused on the next line.
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return Refuse(L"no file name");
    m_bOgg = bOgg;
    if (!CreateDecoder()) return Refuse(L"out of memory");
    m_pFile = _wfopen(m_strPath.c_str(), L"rb");
    if (!m_pFile) return Refuse(L"the file cannot be opened");
    // By default libFLAC delivers only the stream information to MetadataCallback. Responding to
    // all blocks lets the Vorbis comment block through as well.
    FLAC__stream_decoder_set_metadata_respond_all(m_pDecoder);
    // The object reads the file through the callbacks, so it owns the
    // FILE* whatever the library does.
    const FLAC__StreamDecoderInitStatus status =
        bOgg ? FLAC__stream_decoder_init_ogg_stream(m_pDecoder, ReadCallback, SeekCallback, TellCallback,
                                                    LengthCallback, EofCallback, WriteCallback, MetadataCallback,
                                                    ErrorCallback, this)
             : FLAC__stream_decoder_init_stream(m_pDecoder, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                                EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) return Refuse(L"the decoder cannot be started");
    // Set before the metadata is read. Any Refuse below clears it again through Close.
    m_bOpen = true;
    // The metadata: the format is the stream information's, and a stream
    // without a sound one is refused rather than played at a made-up one.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_pDecoder))
        return Refuse(L"it holds no FLAC stream or its metadata is damaged");
    // Zero rate or channels means no STREAMINFO block reached MetadataCallback. 4 bits is the
    // narrowest sample width FLAC stores.
    if (m_nSampleRate <= 0 || m_nChannels <= 0 || m_nSourceBits < 4)
        return Refuse(L"its stream information (rate, channels, sample width) is missing or damaged");
    // The first frame, into the PCM buffer.
    if (!FLAC__stream_decoder_process_single(m_pDecoder)) return Refuse(L"its audio frames cannot be read");
    // A stream of one frame, or of none, reaches its end already here.
    if (FLAC__stream_decoder_get_state(m_pDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM) m_bEndOfStream = true;
    // A stream that is all damage is refused (an empty one opens).
    if (m_queue.empty() && m_bEndOfStream && m_nDamagedFrames > 0)
        return Refuse(L"it is damaged: none of its audio frames can be decoded");
    // For example, 441000 samples at 44100 Hz give 10 s. A stream information block that leaves
    // the total at 0 gives a length of 0.
    m_fLength = static_cast<double>(m_llTotalSamples) / m_nSampleRate;
    // PCM size at the delivered width: 2 channels × 3 bytes × 441000 samples = 2646000 bytes.
    m_llTotalBytes = static_cast<INT64>(m_nChannels) * (m_nBitsPerSample / 8) * m_llTotalSamples;
    ULONGLONG size = 0;
    m_llFileSize = GetFileSize64(m_strPath.c_str(), &size) ? static_cast<INT64>(size) : 0;
    const INT64 lengthMs = static_cast<INT64>(m_fLength * 1000);
    // Bits per millisecond equal kbit/s: a 5000000-byte file of 10000 ms gives 40000000 / 10000 =
    // 4000. A length of 0 gives 0 instead of dividing by it.
    m_nBitrate = lengthMs > 0 ? static_cast<int>(m_llFileSize * 8 / lengthMs) : 0;
    return true;
}

// The path is copied first because Close empties m_strPath. The message survives because Close
// leaves m_strError alone.
bool CFlacDecode::Refuse(const wchar_t* pszReason) {
    const CString path = m_strPath;
    Close();
    m_strError = path + L": " + pszReason;
    return false;
}

// Clears the tag along with the format, so m_tag and m_strAllComments are empty after any Close,
// including one made by Refuse.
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
    // A read error aborts the decode. Zero bytes without an error means the end of the file.
    if (std::ferror(f)) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus CFlacDecode::SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                        void* client) {
    FILE* f = static_cast<CFlacDecode*>(client)->m_pFile;
    // fseeko takes an off_t, so offsets past 2 GiB work where off_t is 64 bits wide.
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
    // The length is the size of the file on disk, looked up by path rather than through the open
    // FILE*.
    if (!GetFileSize64(static_cast<CFlacDecode*>(client)->m_strPath.c_str(), &size))
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// feof is set only after a read has hit the end of the file, so this turns true once ReadCallback
// has read past the last byte.
FLAC__bool CFlacDecode::EofCallback(const FLAC__StreamDecoder*, void* client) {
    return std::feof(static_cast<CFlacDecode*>(client)->m_pFile) != 0;
}

FLAC__StreamDecoderWriteStatus CFlacDecode::WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                          const FLAC__int32* const buffer[], void* client) {
    static_cast<CFlacDecode*>(client)->StoreFrame(frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void CFlacDecode::StoreFrame(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) {
    const bool counted = m_bFrameDamaged;  // the error callback counted this damage
    m_bFrameDamaged = false;
    const INT64 block = frame->header.blocksize;
    // libFLAC may hand over two frames in one step (a damaged one as
    // silence, then the next): each gets its place in the queue.
    Segment& seg = m_queue.emplace_back();
    // A stretch lost before this frame is silence, as far as the stream
    // information's length reaches (a frame number that points past it is
    // damage itself, not a gap).
    if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
        const INT64 first = static_cast<INT64>(frame->header.number.sample_number);
        // Example: the next expected sample is 4096, and a 4096-sample frame starts at 8192 with
        // 100000 samples in total. The frame gets 4096 samples of silence before it. The gap
        // counts as damage unless the error callback already counted it.
        if (first > m_llNextFrameSample && m_llTotalSamples > 0 && first + block <= m_llTotalSamples) {
            seg.llSilence = first - m_llNextFrameSample;
            if (!counted) ++m_nDamagedFrames;
        }
        // The maximum keeps an earlier or repeated frame from moving the expected start back.
        if (first + block > m_llNextFrameSample) m_llNextFrameSample = first + block;
    } else {
        // A frame-numbered header carries no sample number, so the expected start just advances by
        // the block size.
        m_llNextFrameSample += block;
    }
    // Every frame is delivered at the stream's width; a frame that stores
    // fewer bits is shifted up like the rest.  A frame of another channel
    // count or a wider sample is damage: silence of its length.
    const int channels = m_nChannels;
    const int width = m_nBitsPerSample;
    const int bits = static_cast<int>(frame->header.bits_per_sample);
    const bool fits = static_cast<int>(frame->header.channels) == channels && bits > 0 && bits <= width;
    if (!fits && !counted) ++m_nDamagedFrames;
    // Example: a 20-bit source delivered in a 24-bit container is shifted by 4, so a sample of 1
    // becomes 16 and full scale stays full scale.
    const int shift = fits ? width - bits : 0;
    const size_t bytesPerSample = static_cast<size_t>(width / 8);
    const size_t need = static_cast<size_t>(block) * static_cast<size_t>(channels) * bytesPerSample;
    seg.pcm.resize(need);
    BYTE* out = seg.pcm.data();
    for (INT64 i = 0; i < block; ++i)
        for (int c = 0; c < channels; ++c) {
            const FLAC__int32 v = fits ? buffer[c][i] : 0;
            // Shifting the unsigned form keeps a negative sample's two's-complement bits. Each
            // case then writes its low bytes, least significant first.
            const uint32_t u = static_cast<uint32_t>(v) << shift;
            switch (bytesPerSample) {
                // 8-bit PCM is unsigned: adding 128 moves the signed range -128..127 to 0..255.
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
}

size_t CFlacDecode::TakeQueued(BYTE* pOut, size_t nBytes) {
    const size_t frameBytes = static_cast<size_t>(m_nChannels * (m_nBitsPerSample / 8));
    Segment& seg = m_queue.front();
    size_t n = 0;
    if (seg.llSilence > 0) {
        // Silence is handed out in whole frames. With 1000 frames pending, 4-byte frames and
        // nBytes 1024, it takes 256 frames (1024 bytes) and leaves 744.
        const size_t frames = static_cast<size_t>(std::min<INT64>(seg.llSilence, static_cast<INT64>(nBytes / frameBytes)));
        n = frames * frameBytes;
        // Silence is 0x80 in unsigned 8-bit PCM and 0 at the signed widths.
        if (pOut) std::memset(pOut, m_nBitsPerSample == 8 ? 0x80 : 0, n);
        seg.llSilence -= static_cast<INT64>(frames);
    } else {
        n = std::min(seg.pcm.size() - m_nQueuePos, nBytes);
        if (pOut) std::memcpy(pOut, seg.pcm.data() + m_nQueuePos, n);
        m_nQueuePos += n;
    }
    // A segment leaves the queue only when both its silence and its PCM are used up. m_nQueuePos
    // then starts over for the next segment.
    if (seg.llSilence == 0 && m_nQueuePos == seg.pcm.size()) {
        m_queue.pop_front();
        m_nQueuePos = 0;
    }
    return n;
}

void CFlacDecode::MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    CFlacDecode* self = static_cast<CFlacDecode*>(client);
    // The delivered width is fixed here from the stream information, so StoreFrame puts every
    // frame out at the same width.
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const FLAC__StreamMetadata_StreamInfo& si = metadata->data.stream_info;
        self->m_nSampleRate = static_cast<int>(si.sample_rate);
        self->m_nChannels = static_cast<int>(si.channels);
        self->m_nSourceBits = static_cast<int>(si.bits_per_sample);
        self->m_nBitsPerSample = ContainerBits(self->m_nSourceBits);
        self->m_llTotalSamples = static_cast<INT64>(si.total_samples);
    } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !self->m_bHasComments) {
        // The first block only: the tag is read by other threads once the
        // file is open.
        self->ParseCommentBlock(metadata->data.vorbis_comment);
    }
}

// Setting m_bHasComments makes MetadataCallback ignore any later comment block.
void CFlacDecode::ParseCommentBlock(const FLAC__StreamMetadata_VorbisComment& vc) {
    ResetTag();
    ParseFlacComments(vc, &m_tag, &m_strVendor, &m_strAllComments);
    m_bHasComments = true;
}

void CFlacDecode::ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
    // Decoding goes on past damage: libFLAC skips to the next frame header
    // and hands a frame whose checksum fails over as silence.  One count
    // for each damaged frame, however many errors it raises.
    (void)status;
    CFlacDecode* self = static_cast<CFlacDecode*>(client);
    if (!self->m_bFrameDamaged) ++self->m_nDamagedFrames;
    self->m_bFrameDamaged = true;
}

void CFlacDecode::ApplyPendingSeek() {
    INT64 target = 0;
    // With no seek pending, decoding goes on where it was.
    if (!m_range.TakeSeek(&target)) return;
    // Decoded audio from the old position is dropped. The expected start becomes the target, so
    // the first frame after the seek is not taken for a lost stretch.
    m_queue.clear();
    m_nQueuePos = 0;
    m_bEndOfStream = false;
    m_llDrop = 0;
    m_llNextFrameSample = target;
    bool ok = FLAC__stream_decoder_seek_absolute(m_pDecoder, static_cast<FLAC__uint64>(target));
    if (!ok) {
        // A failed seek leaves the decoder needing a flush; try once more
        // from a clean state.
        m_queue.clear();
        FLAC__stream_decoder_flush(m_pDecoder);
        ok = FLAC__stream_decoder_seek_absolute(m_pDecoder, static_cast<FLAC__uint64>(target));
    }
    if (!ok) {
        // Damage where the seek searched: decode from the start and drop
        // what comes before the target.
        m_queue.clear();
        m_llNextFrameSample = 0;
        // Example: a target of 220500 at 44100 Hz makes ReadPcm decode from sample 0 and discard
        // 220500 frames before it delivers any.
        m_llDrop = target;
        // If the decoder cannot even be reset, the stream counts as ended and ReadPcm returns 0.
        if (!FLAC__stream_decoder_flush(m_pDecoder) || !FLAC__stream_decoder_reset(m_pDecoder)) m_bEndOfStream = true;
    }
    // The position jumps to the target at once, whether the seek landed or decoding restarts from
    // the start.
    m_llPosition = target;
}

INT64 CFlacDecode::LengthMs() const { return m_fLength > 0 ? static_cast<INT64>(m_fLength * 1000.0) : 0; }

int CFlacDecode::GetBytesPerSecond(bool bPcm) const {
    if (m_fLength <= 0) return 0;
    // Example: 2646000 PCM bytes over 10 s give 264600 bytes per second.
    return static_cast<int>(static_cast<double>(bPcm ? m_llTotalBytes : m_llFileSize) / m_fLength);
}

UINT CFlacDecode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bOpen || !pBuf || m_nChannels <= 0 || m_nBitsPerSample <= 0) return 0;
    ApplyPendingSeek();
    const UINT frameBytes = static_cast<UINT>(m_nChannels * (m_nBitsPerSample / 8));
    // The request is rounded down to whole frames: 1001 bytes with 4-byte frames become 1000.
    nBytes -= nBytes % frameBytes;
    // m_range sees the request and the position before anything is decoded. A false result returns
    // 0 without decoding.
    if (!m_range.CapToStop(&nBytes, frameBytes, m_llPosition, m_nSampleRate, LengthMs())) return 0;
    BYTE* out = static_cast<BYTE*>(pBuf);
    UINT got = 0;
    while (got < nBytes) {
        if (m_queue.empty()) {
            if (m_bEndOfStream) break;
            const bool ok = FLAC__stream_decoder_process_single(m_pDecoder) != 0;
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_pDecoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM) m_bEndOfStream = true;
            if (m_queue.empty()) {
                // The libFLAC states from OGG_ERROR on are error states. Any of them, a failed
                // step, or the end of the stream ends this read with what it has.
                if (!ok || m_bEndOfStream || state >= FLAC__STREAM_DECODER_OGG_ERROR) {
                    m_bEndOfStream = true;
                    break;
                }
                continue;  // a metadata block or a skipped stretch
            }
        }
        if (m_llDrop > 0) {
            // The frames before a seek's target, after a seek from the start.
            const INT64 frames = std::min<INT64>(m_llDrop, 65536);
            m_llDrop -= static_cast<INT64>(TakeQueued(nullptr, static_cast<size_t>(frames * frameBytes))) / frameBytes;
            continue;
        }
        got += static_cast<UINT>(TakeQueued(out + got, nBytes - got));
    }
    // Trimming to whole frames means m_llPosition advances only by whole frames.
    got -= got % frameBytes;
    m_llPosition += got / frameBytes;
    return got;
}

INT64 CFlacDecode::GetDuration(bool bSeconds, bool bInRange) const {
    const INT64 length = LengthMs();
    // Without a range, or without a length, the whole file's duration is returned. The seconds are
    // truncated from m_fLength.
    if (!bInRange || length <= 0) return bSeconds ? static_cast<INT64>(m_fLength) : length;
    return m_range.Duration(length, bSeconds);
}

INT64 CFlacDecode::GetPosition(bool bSeconds, bool bInRange) const {
    if (!m_bOpen || m_nSampleRate <= 0) return 0;
    // Samples become milliseconds: sample 88200 at 44100 Hz is 2000 ms.
    return m_range.Position(m_llPosition * 1000 / m_nSampleRate, bSeconds, bInRange);
}

void CFlacDecode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    double f = 0;
    if (m_llTotalSamples <= 0 || !m_range.FileFraction(llNum, llDen, bInRange, LengthMs(), &f)) return;
    // The fraction is scaled to the last sample, so 1/1 lands on sample total − 1 rather than past
    // the end.
    m_range.RequestSeek(static_cast<INT64>(f * static_cast<double>(m_llTotalSamples - 1)));
}

INT64 CFlacDecode::SeekMs(INT64 llMs) {
    const INT64 length = LengthMs();
    if (llMs < 0 || m_llTotalSamples <= 0) return 0;
    if (length <= 0) return length;
    // Example: 5000 ms of 10000 with 441000 samples gives 0.5 × 440999, truncated to 220499. A
    // time past the length targets the last sample.
    const INT64 target =
        llMs > length ? m_llTotalSamples - 1
                      : static_cast<INT64>(static_cast<double>(llMs) / static_cast<double>(length) *
                                           static_cast<double>(m_llTotalSamples - 1));
    m_range.RequestSeek(target);
    return target;
}

INT64 CFlacDecode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    // If Narrow fails, nothing is sought and 0 is returned. Otherwise the seek goes to
    // m_llRangeStartMs, which keeps its old value when the new start is 0 or less.
    return m_range.Narrow(llStartMs, llEndMs, LengthMs()) ? SeekMs(m_llRangeStartMs) : 0;
}
