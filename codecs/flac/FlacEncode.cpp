/*
 * Turns interleaved little-endian PCM into a native or Ogg FLAC file through a libFLAC stream
 * encoder, whose write, seek, tell and read callbacks all go to a FILE* this object owns. Open
 * builds the comment block from m_tag, creates the file and starts the encoder, keeping its first
 * writes (the head) in m_head. WritePcm widens samples to 32 bits and passes them to the encoder,
 * and Flush patches the sample total and syncs the disk. StartOver rewrites the file from the kept
 * head, and frames after it are renumbered from 0. Close finishes the encoder and, after a failed
 * write or a start over, cuts the file back and patches its totals.
 */
#include "codecs/flac/FlacEncode.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "codecs/flac/FlacComments.h"
#include "codecs/seam/FileSync.h"
#include "platform/files.h"

CFlacEncode::CFlacEncode() { Reset(); }

CFlacEncode::~CFlacEncode() {
    // Close needs both the encoder and the comment block: finishing may still write the metadata
    // the encoder was given. So the block and the encoder are freed only after it.
    Close();
    FreeCommentBlock();
    DestroyEncoder();
}

bool CFlacEncode::CreateEncoder() {
    // The encoder is created once and reused by every later Open, since Close finishes it but does
    // not delete it.
    if (!m_pEncoder) m_pEncoder = FLAC__stream_encoder_new();
    return m_pEncoder != nullptr;
}

void CFlacEncode::DestroyEncoder() {
    if (m_pEncoder) FLAC__stream_encoder_delete(m_pEncoder);
    m_pEncoder = nullptr;
}

void CFlacEncode::FreeCommentBlock() {
    if (m_pComment) FLAC__metadata_object_delete(m_pComment);
    m_pComment = nullptr;
}

void CFlacEncode::Reset() {
    m_strPath.Empty();
    m_tag = VorbisTagRecord();
    m_nSampleRate = 0;
    m_nBitsPerSample = 0;
    m_nChannels = 0;
    m_nCompressionLevel = 0;
    m_bOgg = false;
    m_bWriteFailed = false;
}

void CFlacEncode::BuildCommentBlock() {
    FreeCommentBlock();
    // No block is made for an empty tag, so the file then gets no comment block at all.
    const auto pairs = FlacCommentPairs(m_tag);
    if (!pairs.empty()) m_pComment = BuildFlacCommentBlock(pairs);
}

bool CFlacEncode::Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nCompressionLevel,
                       bool bOgg) {
    if (IsOpen()) {
        // Finishing the old file empties the tag that is meant for the new one.
        const VorbisTagRecord tag = m_tag;
        Close();
        m_tag = tag;
    }
    m_strPath = lpszPath ? lpszPath : L"";
    m_bWriteFailed = false;
    // The encoder is kept even on failure; the object stays closed.
    if (m_strPath.IsEmpty() || !CreateEncoder()) return false;
    m_nSampleRate = nSampleRate;
    m_nBitsPerSample = nBitsPerSample;
    m_nChannels = nChannels;
    m_nCompressionLevel = nCompressionLevel;
    m_bOgg = bOgg;
    // Only whole-byte sample sizes pass, since WritePcm reads samples byte by byte. The fields set
    // above are cleared again by Close through Reset.
    if (nSampleRate <= 0 || nChannels <= 0 || nBitsPerSample <= 0 || nBitsPerSample % 8 != 0) {
        Close();
        return false;
    }
    FLAC__stream_encoder_set_channels(m_pEncoder, static_cast<uint32_t>(nChannels));
    FLAC__stream_encoder_set_bits_per_sample(m_pEncoder, static_cast<uint32_t>(nBitsPerSample));
    FLAC__stream_encoder_set_sample_rate(m_pEncoder, static_cast<uint32_t>(nSampleRate));
    FLAC__stream_encoder_set_compression_level(m_pEncoder, static_cast<uint32_t>(nCompressionLevel));
    FLAC__stream_encoder_set_verify(m_pEncoder, false);
    BuildCommentBlock();
    // libFLAC keeps the pointer to m_pComment and reads the block during init and finish. The
    // block must therefore live until Close, which frees it only after finishing.
    if (m_pComment && !FLAC__stream_encoder_set_metadata(m_pEncoder, &m_pComment, 1)) {
        Close();
        return false;
    }
    // Read and write mode, which empties an existing file: the Ogg init reads back what it wrote
    // through ReadCallback.
    m_pFile = _wfopen(m_strPath.c_str(), L"w+b");
    if (!m_pFile) {
        Close();
        return false;
    }
    // The library hands over one whole frame per call: written through
    // unbuffered, the file always ends on a frame, wherever the program
    // stops.
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    // All of this state must be set before init, because init already writes the head through
    // WriteCallback. With m_bInitDone false, those writes are copied into m_head.
    m_bUnsynced = false;
    m_llFrameSamples = 0;
    m_llWholeBytes = 0;
    m_bInitDone = false;
    m_head.clear();
    m_bStartedOver = false;
    // The object writes the file through the callbacks, so it owns the
    // FILE* and sees every failed write.
    const FLAC__StreamEncoderInitStatus status =
        bOgg ? FLAC__stream_encoder_init_ogg_stream(m_pEncoder, ReadCallback, WriteCallback, SeekCallback,
                                                    TellCallback, nullptr, this)
             : FLAC__stream_encoder_init_stream(m_pEncoder, WriteCallback, SeekCallback, TellCallback, nullptr, this);
    // A failed init leaves the encoder initialised in part; Close finishes it, which makes it
    // usable again.
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        const CString path = m_strPath;
        Close();
        _wremove(path.c_str());  // the empty file made above
        return false;
    }
    // From here on, writes are frames and no longer go into m_head.
    m_bInitDone = true;
    m_bOpen = true;
    return true;
}

namespace {

// Bitwise CRC over n bytes, most significant bit first, starting from 0. The frame header's
// checksum comes from it.
uint8_t Crc8(const uint8_t* p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The same bitwise scheme with 16 bits, taken over the whole frame except its last two bytes.
uint16_t Crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A frame of a fixed-blocksize stream with its number (UTF-8 coded after
// the first 4 header bytes) made nNumber, its two checksums to match;
// false when the bytes are no such frame.
bool RenumberFrame(const uint8_t* p, size_t n, uint32_t nNumber, std::vector<BYTE>* pOut) {
    // Every frame starts with the two sync bytes checked here; any other bytes are refused.
    if (n < 6 || p[0] != 0xFF || p[1] != 0xF8) return false;
    size_t len = 1;
    // The number's byte count is the count of leading 1 bits in its first byte: 0xE0 gives len 3
    // and 0xC0 gives 2. A byte below 0xC0 is a one-byte number.
    if (p[4] >= 0xC0) {
        while (len < 7 && (p[4] & (0x80 >> len))) ++len;
        if (len > 6) return false;
    }
    size_t end = 4 + len;  // then the block size and the rate when coded at the end
    const int sizeCode = p[2] >> 4, rateCode = p[2] & 15;
    end += sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    end += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // The header's CRC-8 byte and the frame's closing CRC-16 must fit after end.
    if (end + 1 + 2 > n) return false;
    uint8_t number[6];
    size_t numberLen = 1;
    if (nNumber < 0x80) {
        number[0] = static_cast<uint8_t>(nNumber);
    } else {
        while (numberLen < 6 && nNumber >= (1u << (5 * numberLen + 1))) ++numberLen;
        for (size_t i = numberLen - 1; i > 0; --i, nNumber >>= 6)
            number[i] = static_cast<uint8_t>(0x80 | (nNumber & 0x3F));
        number[0] = static_cast<uint8_t>((0xFF00 >> numberLen) | nNumber);
    }
    // Rebuilt in order: the 4 fixed header bytes, the new number, the optional size and rate
    // bytes, a fresh CRC-8, then the body without the old CRC-8 and the old CRC-16. A fresh CRC-16
    // goes last, high byte first.
    pOut->assign(p, p + 4);
    pOut->insert(pOut->end(), number, number + numberLen);
    pOut->insert(pOut->end(), p + 4 + len, p + end);
    pOut->push_back(Crc8(pOut->data(), pOut->size()));
    pOut->insert(pOut->end(), p + end + 1, p + n - 2);
    const uint16_t crc = Crc16(pOut->data(), pOut->size());
    pOut->push_back(static_cast<BYTE>(crc >> 8));
    pOut->push_back(static_cast<BYTE>(crc));
    return true;
}

}  // namespace

FLAC__StreamEncoderWriteStatus CFlacEncode::WriteCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                          size_t bytes, uint32_t samples, uint32_t frame,
                                                          void* client) {
    CFlacEncode* self = static_cast<CFlacEncode*>(client);
    // After a start over the frames are numbered from 0 again.
    if (self->m_bStartedOver && samples > 0) {
        if (self->m_nFirstFrame < 0) self->m_nFirstFrame = frame;
        if (!RenumberFrame(buffer, bytes, frame - static_cast<uint32_t>(self->m_nFirstFrame), &self->m_frame)) {
            self->m_bWriteFailed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        buffer = self->m_frame.data();
        bytes = self->m_frame.size();
    }
    // Nothing goes in after a failed write: the file ends before it.
    if (self->m_bWriteFailed || std::fwrite(buffer, 1, bytes, self->m_pFile) != bytes) {
        self->m_bWriteFailed = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    // The head is kept so that StartOver can write it again.
    if (!self->m_bInitDone) self->m_head.insert(self->m_head.end(), buffer, buffer + bytes);
    self->m_bUnsynced = true;
    self->m_llFrameSamples += samples;
    // The maximum is kept because finishing seeks back to rewrite the stream information. A write
    // there ends before the true end of the frames.
    self->m_llWholeBytes = std::max<INT64>(self->m_llWholeBytes, _ftelli64(self->m_pFile));
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus CFlacEncode::SeekCallback(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                                        void* client) {
    FILE* f = static_cast<CFlacEncode*>(client)->m_pFile;
    return _fseeki64(f, static_cast<INT64>(offset), SEEK_SET) == 0 ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                    : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus CFlacEncode::TellCallback(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                                        void* client) {
    const INT64 at = _ftelli64(static_cast<CFlacEncode*>(client)->m_pFile);
    if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Ogg FLAC reads back the first page to finish the stream information.
FLAC__StreamEncoderReadStatus CFlacEncode::ReadCallback(const FLAC__StreamEncoder*, FLAC__byte buffer[],
                                                        size_t* bytes, void* client) {
    FILE* f = static_cast<CFlacEncode*>(client)->m_pFile;
    *bytes = std::fread(buffer, 1, *bytes, f);
    // Zero bytes at end of file ends the stream; zero bytes for any other reason aborts it.
    if (*bytes == 0)
        return std::feof(f) ? FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_ENCODER_READ_STATUS_ABORT;
    return FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
}

bool CFlacEncode::WritePcm(const void* pBuf, UINT nBytes) {
    if (!m_bOpen || m_bWriteFailed) return false;
    const int bytesPerSample = m_nBitsPerSample / 8;
    if (bytesPerSample < 1 || bytesPerSample > 4) return false;
    // Example: 16-bit stereo with nBytes 4099 gives 4099 / 2 / 2 = 1024 frames, and the last 3
    // bytes are dropped.
    const size_t frames = nBytes / static_cast<size_t>(bytesPerSample) / static_cast<size_t>(m_nChannels);
    if (frames == 0) return true;
    const size_t count = frames * static_cast<size_t>(m_nChannels);
    m_samples.resize(count);
    const BYTE* p = static_cast<const BYTE*>(pBuf);
    FLAC__int32* s = m_samples.data();
    switch (bytesPerSample) {
        case 1:
            // 8-bit PCM is unsigned with its middle at 128: 0 becomes -128 and 255 becomes 127.
            for (size_t i = 0; i < count; ++i) s[i] = static_cast<FLAC__int32>(p[i]) - 128;
            break;
        case 2:
            for (size_t i = 0; i < count; ++i, p += 2)
                s[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            break;
        case 3:
            for (size_t i = 0; i < count; ++i, p += 3) {
                const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                   (static_cast<uint32_t>(p[2]) << 16);
                // Sign extension: bytes 00 00 80 give u = 0x800000, which shifted up to 0x80000000
                // and back gives -8388608.
                s[i] = static_cast<FLAC__int32>(u << 8) >> 8;
            }
            break;
        default:
            for (size_t i = 0; i < count; ++i, p += 4)
                s[i] = static_cast<FLAC__int32>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                                (static_cast<uint32_t>(p[2]) << 16) |
                                                (static_cast<uint32_t>(p[3]) << 24));
            break;
    }
    // process can report success while the write callback flagged a failure for this call, so the
    // flag is checked too.
    return FLAC__stream_encoder_process_interleaved(m_pEncoder, m_samples.data(), static_cast<uint32_t>(frames)) &&
           !m_bWriteFailed;
}

bool CFlacEncode::Flush() {
    if (!m_bOpen || m_bWriteFailed) return false;
    // No frame since the last Flush, so there is nothing to patch or sync.
    if (!m_bUnsynced) return true;
    // The total in the stream information (36 bits after the rate, the
    // channels and the sample size, 18 bytes into a native file); the
    // library writes the final one at the close.
    if (!m_bOgg && !PutTotalSamples(m_llFrameSamples)) return false;
    // A failed sync counts as a failed write, so later writes and Flushes are refused.
    if (!SyncFileData(m_pFile)) {
        m_bWriteFailed = true;
        return false;
    }
    m_bUnsynced = false;
    return true;
}

bool CFlacEncode::StartOver() {
    // Ogg is refused because its pages carry their own sequence numbers, and the frame renumbering
    // does not touch them.
    if (!m_bOpen || m_bWriteFailed || m_bOgg) return false;
    const int fd = fileno(m_pFile);
    const INT64 head = static_cast<INT64>(m_head.size());
    // The file is emptied through its descriptor. The FILE* is then moved to just past the head,
    // so the next frame lands there.
    if (ftruncate(fd, 0) != 0 || !WriteAllAt(fd, m_head.data(), m_head.size(), 0) ||
        _fseeki64(m_pFile, head, SEEK_SET) != 0) {
        m_bWriteFailed = true;
        return false;
    }
    // m_nFirstFrame at -1 makes WriteCallback take the next frame's library number as the new
    // frame 0. m_bUnsynced makes the next Flush write the reset total.
    m_llFrameSamples = 0;
    m_llWholeBytes = head;
    m_bStartedOver = true;
    m_nFirstFrame = -1;
    m_bUnsynced = true;
    return true;
}

bool CFlacEncode::PutTotalSamples(UINT64 llSamples) {
    // 36 bits after the rate, the channels and the sample size, 18 bytes
    // into the file.
    const int fd = fileno(m_pFile);
    uint8_t b[8];
    // Reads bytes 18 to 25 as one big-endian value whose low 36 bits are the total. The upper 28
    // bits (rate, channels, sample size) are put back unchanged.
    if (pread(fd, b, 8, 18) != 8) return false;
    uint64_t v = 0;
    for (uint8_t x : b) v = v << 8 | x;
    v = (v & ~((uint64_t{1} << 36) - 1)) | (llSamples & ((uint64_t{1} << 36) - 1));
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<uint8_t>(v);
    return pwrite(fd, b, 8, 18) == 8;
}

bool CFlacEncode::CutBack() {
    // Ogg files keep whatever the library wrote, even after a failed write.
    if (m_bOgg) return true;
    // The signature covers samples that are not in the file: none is given.
    static const uint8_t kNoSignature[16] = {};
    const int fd = fileno(m_pFile);
    // Runs after the encoder finished, since finishing rewrites the stream information with the
    // library's totals and signature. Here they are overwritten with the count of the frames
    // actually kept.
    return ftruncate(fd, m_llWholeBytes) == 0 && PutTotalSamples(m_llFrameSamples) &&
           pwrite(fd, kNoSignature, 16, 26) == 16;
}

bool CFlacEncode::Close() {
    bool ok = true;
    if (m_bOpen) ok = FLAC__stream_encoder_finish(m_pEncoder) && !m_bWriteFailed;
    else if (m_pEncoder && FLAC__stream_encoder_get_state(m_pEncoder) != FLAC__STREAM_ENCODER_UNINITIALIZED)
        FLAC__stream_encoder_finish(m_pEncoder);
    // The library's totals and signature count the frames a start over
    // left behind.
    if (m_bOpen && (m_bWriteFailed || m_bStartedOver) && m_pFile && !CutBack()) ok = false;
    if (m_pFile && std::fclose(m_pFile) != 0) ok = false;
    m_pFile = nullptr;
    const bool wasOpen = m_bOpen;
    m_bOpen = false;
    FreeCommentBlock();
    Reset();
    m_samples.clear();
    // Closing an object that is not open always succeeds.
    return wasOpen ? ok : true;
}
