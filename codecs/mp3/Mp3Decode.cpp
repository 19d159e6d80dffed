#include "codecs/mp3/Mp3Decode.h"

#include <fcntl.h>

#include <cstring>

#include "platform/files.h"

namespace {

// Size of the ID3v2 tag at the start of head (header, body and footer), 0
// when head does not begin one.
ULONGLONG Id3v2TagSize(const BYTE* head, size_t n) {
    if (n < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3') return 0;
    if (head[3] == 0xFF || head[4] == 0xFF) return 0;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) return 0;
    ULONGLONG size = (ULONGLONG)head[6] << 21 | (ULONGLONG)head[7] << 14 | (ULONGLONG)head[8] << 7 | head[9];
    size += 10;
    if (head[5] & 0x10) size += 10;
    return size;
}

}  // namespace

CMp3Decode::CMp3Decode() {
    Reset();
}

CMp3Decode::~CMp3Decode() {
    Close();
}

void CMp3Decode::Reset() {
    m_strPath.Empty();
    m_ullFileSize = 0;
    m_ullAudioStart = 0;
    m_ullFirstFrame = 0;
    m_xing = XingInfo();
    m_nBufferBytes = 0;
    m_bGuardAdded = false;
    m_fLength = 0.0f;
    m_llTotalPcmBytes = 0;
    m_nSampleRate = 0;
    m_bStereo = false;
    m_nBitrate = 0;
    m_nSynthIndex = 0;
    m_bEndOfStream = false;
    m_llRangeStart = 0;
    m_llRangeEnd = 0;
    m_bSeekPending = false;
    m_llSeekTarget = 0;
    m_llPositionMs = 0;
    m_timer = mad_timer_zero;
    m_ditherLeft = DitherState();
    m_ditherRight = DitherState();
}

void CMp3Decode::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    if (m_bMadInit) {
        mad_synth_finish(&m_synth);
        mad_frame_finish(&m_frame);
        mad_stream_finish(&m_stream);
    }
    m_bMadInit = false;
    m_bOpen = false;
}

int CMp3Decode::GetBitrate(bool bKbps) const {
    int bps = m_nBitrate;
    return bKbps ? bps / 1000 : bps;
}

// ---------------------------------------------------------------------
// Opening

bool CMp3Decode::ParseXingHeader(XingInfo& xing, mad_bitptr ptr, unsigned int bitlen) {
    xing = XingInfo();
    if (bitlen < 64) return false;
    if (mad_bit_read(&ptr, 32) != (('X' << 24) | ('i' << 16) | ('n' << 8) | 'g')) return false;
    DWORD flags = static_cast<DWORD>(mad_bit_read(&ptr, 32));
    bitlen -= 64;
    if (flags & 1) {
        if (bitlen < 32) return false;
        xing.frames = static_cast<DWORD>(mad_bit_read(&ptr, 32));
        bitlen -= 32;
    }
    if (flags & 2) {
        if (bitlen < 32) return false;
        xing.bytes = static_cast<DWORD>(mad_bit_read(&ptr, 32));
        bitlen -= 32;
    }
    if (flags & 4) {
        if (bitlen < 800) return false;
        for (int i = 0; i < 100; ++i) xing.toc[i] = static_cast<BYTE>(mad_bit_read(&ptr, 8));
        bitlen -= 800;
    }
    if (flags & 8) {
        if (bitlen < 32) return false;
        xing.scale = static_cast<DWORD>(mad_bit_read(&ptr, 32));
        bitlen -= 32;
    }
    xing.flags = flags;
    return true;
}

// Finds the first frame from the start of the audio (after any ID3v2 tags)
// and looks for a VBR header in it.  Sets m_ullFirstFrame and
// m_ullAudioStart; header: the last frame decoded.
bool CMp3Decode::FindFirstFrame(mad_header& header) {
    BYTE buf[kScanSize + MAD_BUFFER_GUARD];

    // Skip ID3v2 tags by their sizes: their contents may hold false syncs.
    ULONGLONG offset = 0;
    for (;;) {
        BYTE head[10];
        if (_fseeki64(m_pFile, static_cast<INT64>(offset), SEEK_SET) != 0) return false;
        size_t n = std::fread(head, 1, sizeof head, m_pFile);
        ULONGLONG tag = Id3v2TagSize(head, n);
        if (!tag) break;
        offset += tag;
    }
    if (_fseeki64(m_pFile, static_cast<INT64>(offset), SEEK_SET) != 0) return false;

    mad_stream stream;
    mad_frame frame;
    mad_stream_init(&stream);
    mad_frame_init(&frame);

    bool ok = false;
    int decoded = 0;
    size_t kept = 0;
    ULONGLONG bufOffset = offset;  // file offset of buf[0]
    for (bool done = false; !done;) {
        size_t got = std::fread(buf + kept, 1, kScanSize - kept, m_pFile);
        if (got == 0) break;
        size_t len = kept + got;
        std::memset(buf + len, 0, MAD_BUFFER_GUARD);
        mad_stream_buffer(&stream, buf, len);
        for (;;) {
            if (mad_frame_decode(&frame, &stream) == 0) {
                header = frame.header;
                if (++decoded == 1) {
                    m_ullFirstFrame = bufOffset + static_cast<ULONGLONG>(stream.this_frame - buf);
                    m_ullAudioStart = m_ullFirstFrame;
                    if (ParseXingHeader(m_xing, stream.anc_ptr, stream.anc_bitlen)) {
                        // The header frame carries no sound.
                        m_ullAudioStart = bufOffset + static_cast<ULONGLONG>(stream.next_frame - buf);
                        ok = done = true;
                        break;
                    }
                } else {
                    ok = done = true;
                    break;
                }
                continue;
            }
            if (MAD_RECOVERABLE(stream.error)) continue;
            if (stream.error == MAD_ERROR_BUFLEN) {
                if (decoded > 0) {
                    ok = done = true;
                    break;
                }
                const BYTE* next = stream.next_frame ? stream.next_frame : buf;
                kept = len - static_cast<size_t>(next - buf);
                std::memmove(buf, next, kept);
                bufOffset += static_cast<ULONGLONG>(next - buf);
                break;  // refill
            }
            done = true;  // any other error fails the scan
            break;
        }
    }
    if (!ok && decoded > 0) ok = true;  // the file ended after one frame
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return ok;
}

bool CMp3Decode::Open(LPCWSTR lpszPath) {
    if (m_bOpen || m_pFile) Close();
    Reset();
    if (!lpszPath || !*lpszPath) return false;
    m_strPath = lpszPath;

    m_pFile = _wfopen(lpszPath, L"rb");
    if (!m_pFile) return false;
    posix_fadvise(fileno(m_pFile), 0, 0, POSIX_FADV_SEQUENTIAL);

    mad_stream_init(&m_stream);
    mad_frame_init(&m_frame);
    mad_synth_init(&m_synth);
    m_bMadInit = true;

    mad_header header;
    mad_header_init(&header);
    if (!FindFirstFrame(header)) {
        Close();
        return false;
    }

    INT64 size = GetStreamSize64(m_pFile);
    m_ullFileSize = size > 0 ? static_cast<ULONGLONG>(size) : 0;
    // Decoding starts at the first audio frame.
    if (_fseeki64(m_pFile, static_cast<INT64>(m_ullAudioStart), SEEK_SET) != 0) {
        Close();
        return false;
    }
    m_timer = mad_timer_zero;
    m_llPositionMs = 0;
    m_nBufferBytes = 0;
    m_synth.pcm.length = 0;
    m_nSynthIndex = 0;

    int bitrate = static_cast<int>(header.bitrate);
    if (m_xing.flags & 1) {
        mad_timer_t t = header.duration;
        mad_timer_multiply(&t, static_cast<signed long>(m_xing.frames));
        const long ms = mad_timer_count(t, MAD_UNITS_MILLISECONDS);
        m_fLength = static_cast<float>(ms) / 1000.0f;
        if (ms > 0) {
            const double bytes = (m_xing.flags & 2) ? m_xing.bytes : static_cast<double>(m_ullFileSize);
            bitrate = static_cast<int>(bytes * 8.0 / m_fLength);
        }
    } else if (header.bitrate > 0 && m_ullFileSize > m_ullFirstFrame) {
        // Tags before the audio are not part of it.
        const double bytes = static_cast<double>(m_ullFileSize - m_ullFirstFrame);
        m_fLength = static_cast<float>(bytes * 8.0 / static_cast<double>(header.bitrate));
    }
    m_nBitrate = bitrate;
    m_nSampleRate = static_cast<int>(header.samplerate);
    m_bStereo = header.mode != MAD_MODE_SINGLE_CHANNEL;
    m_llTotalPcmBytes = static_cast<INT64>(static_cast<double>(GetChannels()) * m_nSampleRate * 2.0 * m_fLength);
    m_bOpen = true;
    return true;
}

// ---------------------------------------------------------------------
// Decoding

// Moves the bytes libmad has not consumed to the start of the buffer and
// reads more after them.  At the end of the file a zero tail lets libmad
// decode the last frame.  False when nothing more can come.
bool CMp3Decode::FillBuffer() {
    size_t keep = 0;
    if (m_stream.buffer && m_stream.next_frame) {
        keep = static_cast<size_t>(m_stream.bufend - m_stream.next_frame);
        if (keep > m_nBufferBytes) keep = m_nBufferBytes;
        std::memmove(m_buffer, m_stream.next_frame, keep);
    }
    size_t got = 0;
    if (!m_bGuardAdded && keep < kBufferSize) got = std::fread(m_buffer + keep, 1, kBufferSize - keep, m_pFile);
    if (got == 0) {
        if (m_bGuardAdded || keep == 0 || std::ferror(m_pFile)) return false;
        std::memset(m_buffer + keep, 0, MAD_BUFFER_GUARD);
        got = MAD_BUFFER_GUARD;
        m_bGuardAdded = true;
    }
    m_nBufferBytes = keep + got;
    mad_stream_buffer(&m_stream, m_buffer, m_nBufferBytes);
    return true;
}

bool CMp3Decode::DecodeNextFrame() {
    for (;;) {
        if (!m_stream.buffer) {
            if (!FillBuffer()) return false;
        }
        if (mad_frame_decode(&m_frame, &m_stream) == 0) break;
        if (MAD_RECOVERABLE(m_stream.error)) continue;
        if (!FillBuffer()) return false;
    }
    m_nBitrate = static_cast<int>(m_frame.header.bitrate);
    mad_synth_frame(&m_synth, &m_frame);
    mad_timer_add(&m_timer, m_frame.header.duration);
    SetPosition(m_timer);
    m_nSynthIndex = 0;
    return true;
}

int CMp3Decode::LinearDither(mad_fixed_t sample, DitherState& state) {
    // Noise-shaped error feedback and a triangular random offset, then
    // rounding from 28 to 15 fraction bits.
    INT64 s = static_cast<INT64>(sample) + state.error[0] - state.error[1] + state.error[2];
    state.error[2] = state.error[1];
    state.error[1] = state.error[0] / 2;

    INT64 output = s + 4096;
    const DWORD random = state.random * 1664525u + 1013904223u;
    output += static_cast<INT64>(random & 0x1FFF) - static_cast<INT64>(state.random & 0x1FFF);
    state.random = random;

    const INT64 hi = 0x0FFFFFFF;
    const INT64 lo = -0x10000000LL;
    if (output > hi) {
        output = hi;
        if (s > hi) s = hi;
    } else if (output < lo) {
        output = lo;
        if (s < lo) s = lo;
    }
    output &= ~static_cast<INT64>(0x1FFF);
    state.error[0] = static_cast<LONG>(s - output);
    return static_cast<int>(output >> 13);
}

UINT CMp3Decode::PackPcm16(BYTE* out, UINT nFrames) {
    const unsigned int avail = m_synth.pcm.length > m_nSynthIndex ? m_synth.pcm.length - m_nSynthIndex : 0;
    const UINT n = nFrames < avail ? nFrames : avail;
    const bool frameStereo = m_synth.pcm.channels == 2;
    const mad_fixed_t* left = m_synth.pcm.samples[0] + m_nSynthIndex;
    const mad_fixed_t* right = (frameStereo ? m_synth.pcm.samples[1] : m_synth.pcm.samples[0]) + m_nSynthIndex;
    for (UINT i = 0; i < n; ++i) {
        int l = LinearDither(left[i], m_ditherLeft);
        *out++ = static_cast<BYTE>(l & 0xFF);
        *out++ = static_cast<BYTE>((l >> 8) & 0xFF);
        if (m_bStereo) {
            int r = LinearDither(right[i], m_ditherRight);
            *out++ = static_cast<BYTE>(r & 0xFF);
            *out++ = static_cast<BYTE>((r >> 8) & 0xFF);
        }
    }
    m_nSynthIndex += n;
    return n;
}

UINT CMp3Decode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bOpen || !pBuf) return 0;
    if (m_bSeekPending.exchange(false)) {
        INT64 target = m_llSeekTarget;
        if (target >= 0) ApplyPendingSeek(target);
    }
    if (m_bEndOfStream) return 0;

    const UINT frameBytes = static_cast<UINT>(2 * GetChannels());
    const INT64 end = m_llRangeEnd;
    if (end > 0) {
        const INT64 pos = m_llPositionMs;
        if (pos >= end) return 0;
        // Bytes of the stream's format up to the range end.
        const INT64 allowed = static_cast<INT64>(frameBytes) * m_nSampleRate * (end - pos) / 1000;
        if (allowed < static_cast<INT64>(nBytes)) nBytes = static_cast<UINT>(allowed);
    }

    UINT wanted = nBytes / frameBytes;
    BYTE* out = static_cast<BYTE*>(pBuf);
    UINT done = 0;
    while (done < wanted) {
        if (m_nSynthIndex >= m_synth.pcm.length) {
            if (!DecodeNextFrame()) {
                m_bEndOfStream = true;
                break;
            }
        }
        UINT n = PackPcm16(out + static_cast<size_t>(done) * frameBytes, wanted - done);
        done += n;
    }
    return done * frameBytes;
}

// ---------------------------------------------------------------------
// Seeking, length and position

INT64 CMp3Decode::LengthMs() const {
    return static_cast<INT64>(static_cast<double>(m_fLength) * 1000.0);
}

void CMp3Decode::SetPosition(const mad_timer_t& t) {
    m_llPositionMs = mad_timer_count(t, MAD_UNITS_MILLISECONDS);
}

void CMp3Decode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    if (llDen <= 0 || llNum < 0 || llNum > llDen) return;
    const INT64 length = LengthMs();
    if (length <= 0) return;
    const double f = static_cast<double>(llNum) / static_cast<double>(llDen);
    INT64 target;
    if (bInRange) {
        const INT64 start = m_llRangeStart;
        const INT64 end = m_llRangeEnd > 0 ? m_llRangeEnd.load() : length;
        target = start + static_cast<INT64>(f * static_cast<double>(end - start));
    } else {
        target = static_cast<INT64>(f * static_cast<double>(length));
    }
    m_llSeekTarget = target;
    m_bSeekPending = true;
}

INT64 CMp3Decode::SeekMs(INT64 llMs) {
    const INT64 length = LengthMs();
    if (llMs < 0 || length <= 0) return length;
    m_llSeekTarget = llMs > length ? length : llMs;
    m_bSeekPending = true;
    return length;
}

void CMp3Decode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    m_llRangeStart = llStartMs > 0 ? llStartMs : 0;
    m_llRangeEnd = (llEndMs > 0 && llEndMs < LengthMs()) ? llEndMs : 0;
    if (llStartMs > 0) SeekMs(llStartMs);
}

void CMp3Decode::ApplyPendingSeek(INT64 llTargetMs) {
    mad_timer_set(&m_timer, static_cast<unsigned long>(llTargetMs / 1000), static_cast<unsigned long>(llTargetMs % 1000),
                  1000);
    SetPosition(m_timer);

    double f = static_cast<double>(llTargetMs) / (static_cast<double>(m_fLength) * 1000.0);
    if (f < 0) f = 0;
    if (f > 1) f = 1;
    if (m_xing.flags & 4) {
        const double p = f * 100.0;
        const int i = static_cast<int>(p);
        const double a = i > 99 ? 256.0 : m_xing.toc[i];
        const double b = i > 98 ? 256.0 : m_xing.toc[i + 1];
        f = (a + (p - i) * (b - a)) / 256.0;
    }
    // Offsets count from the first frame; a VBR header's byte count covers
    // the audio from there.
    ULONGLONG span = m_ullFileSize > m_ullFirstFrame ? m_ullFileSize - m_ullFirstFrame : 0;
    if ((m_xing.flags & 2) && m_xing.bytes > 0 && m_xing.bytes < span) span = m_xing.bytes;
    ULONGLONG offset = m_ullFirstFrame + static_cast<ULONGLONG>(f * static_cast<double>(span));
    if (offset < m_ullAudioStart) offset = m_ullAudioStart;

    m_bGuardAdded = false;
    m_nBufferBytes = 0;
    m_stream.buffer = nullptr;
    m_stream.next_frame = nullptr;
    m_synth.pcm.length = 0;
    m_nSynthIndex = 0;
    std::clearerr(m_pFile);
    if (_fseeki64(m_pFile, static_cast<INT64>(offset), SEEK_SET) != 0 || !FillBuffer()) {
        m_bEndOfStream = true;
        return;
    }
    mad_frame_mute(&m_frame);
    mad_synth_mute(&m_synth);

    int decoded = 0;
    while (decoded < 2) {
        if (mad_frame_decode(&m_frame, &m_stream) != 0) {
            if (MAD_RECOVERABLE(m_stream.error)) continue;
            break;
        }
        ++decoded;
        mad_timer_add(&m_timer, m_frame.header.duration);
        m_nBitrate = static_cast<int>(m_frame.header.bitrate);
    }
    SetPosition(m_timer);
    if (decoded == 2) {
        mad_synth_frame(&m_synth, &m_frame);
        m_nSynthIndex = m_synth.pcm.length;  // dropped
    }
    m_bEndOfStream = false;
}

INT64 CMp3Decode::GetDuration(bool bSeconds, bool bInRange) const {
    if (bInRange && m_fLength > 0) {
        const INT64 end = m_llRangeEnd > 0 ? m_llRangeEnd.load() : LengthMs();
        const INT64 d = end - m_llRangeStart;
        return bSeconds ? d / 1000 : d;
    }
    return bSeconds ? static_cast<INT64>(m_fLength) : LengthMs();
}

INT64 CMp3Decode::GetPosition(bool bSeconds, bool bInRange) const {
    INT64 pos = m_llPositionMs;
    if (bInRange) pos -= m_llRangeStart;
    return bSeconds ? pos / 1000 : pos;
}
