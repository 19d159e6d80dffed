#include "codecs/mp3/Mp3Decode.h"

#include <fcntl.h>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "codecs/ffparts/FfParts.h"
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

// The bits of a frame header that stay the same through a stream: sync,
// version, layer and sample rate.
const DWORD kStreamBits = 0xFFFE0C00;
// Input samples a resampler is given before a seek's target, more than
// its filter reaches back.
const INT64 kResamplerLead = 64;
// Of those, the layer's: a stream changes its rate, never its layer.
const DWORD kLayerBits = 0x00060000;
// Where no frame header follows a frame, the next one is looked for this
// far on before the audio is taken to end.
const size_t kResyncSpan = 65536;
// How far past the tags the first frame is looked for.
const ULONGLONG kSyncSearchSpan = 1 << 20;
// Frames that must follow the first one, back to back, before a file is
// taken as MPEG audio (fewer when the file ends after them).
const int kConfirmFrames = 2;

// What a 4-byte MPEG audio frame header says.
struct FrameHeader {
    DWORD bits = 0;
    bool mpeg1 = false;
    int layer = 0;  // 1..3
    int sampleRate = 0;
    int bitrate = 0;  // bit/s
    bool mono = false;
    int samples = 0;   // per frame
    size_t bytes = 0;  // frame length
};

// False for anything libmad would not take as a frame with a known length
// (free-format frames included: their length is not in the header).
bool ParseFrameHeader(const BYTE* p, FrameHeader& h) {
    static const int kKbps[2][3][16] = {
        {// MPEG-1: layers I, II, III
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {// MPEG-2 and 2.5
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const DWORD bits = (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
    if ((bits & 0xFFE00000) != 0xFFE00000) return false;
    const int version = (bits >> 19) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (bits >> 17) & 3;
    const int bitrateIndex = (bits >> 12) & 15;
    const int rateIndex = (bits >> 10) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    if ((bits & 3) == 2) return false;  // reserved emphasis
    h.bits = bits;
    h.mpeg1 = version == 3;
    h.layer = 4 - layerBits;
    h.sampleRate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h.bitrate = kKbps[h.mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.mono = ((bits >> 6) & 3) == 3;
    const size_t padding = (bits >> 9) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.bytes = (12 * static_cast<size_t>(h.bitrate) / h.sampleRate + padding) * 4;
    } else {
        h.samples = (h.layer == 3 && !h.mpeg1) ? 576 : 1152;
        h.bytes = static_cast<size_t>(h.samples) / 8 * h.bitrate / h.sampleRate + padding;
    }
    return true;
}

// A decoder delivers each sample this many samples after the frames that
// encode it begin: the overlap of the transform and the synthesis filter
// bank.  The encoder's delay in its header extension does not include it.
const unsigned int kDecoderDelay = 529;

// Where a layer III frame's side information ends, counted without a CRC
// (encoders place a VBR header there with one too).
size_t SideInfoEnd(const FrameHeader& h) {
    return 4 + (h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17));
}

// Body errors leave the frame's header decoded: the frame is there, only
// its sound is lost.
bool IsFrameBodyError(mad_error error) {
    return (error & 0xFF00) == 0x0200;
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
    m_ullAudioEnd = 0;
    m_dwStreamHeader = 0;
    m_dwDecodeBits = 0;
    m_segments.clear();
    m_xing = XingInfo();
    m_nBufferBytes = 0;
    m_ullReadPos = 0;
    m_ullBufferPos = 0;
    m_bGuardAdded = false;
    m_frameIndex.clear();
    m_bIndexComplete = false;
    m_llIndexedFrames = 0;
    m_llLength = 0;
    m_bExactLength = false;
    m_nStartTrim = 0;
    m_nSampleRate = 0;
    m_bStereo = false;
    m_nBitrate = 0;
    m_queue[0].clear();
    m_queue[1].clear();
    m_nQueueRead = 0;
    m_llDecodeFrame = 0;
    m_nSkipSamples = 0;
    m_pResampler.reset();
    m_llRunStart = -1;
    m_llRunMade = 0;
    m_llDropOut = 0;
    m_llSamplePos = 0;
    m_bEndOfStream = false;
    m_range.Reset();
    m_llPositionMs = 0;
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
    m_pResampler.reset();
    m_bOpen = false;
}

int CMp3Decode::GetBitrate(bool bKbps) const {
    int bps = m_nBitrate;
    return bKbps ? bps / 1000 : bps;
}

// ---------------------------------------------------------------------
// Opening

// A "Xing" header (variable bit rate) or an "Info" header (constant bit
// rate, same layout).
bool CMp3Decode::ParseXingHeader(XingInfo& xing, mad_bitptr ptr, unsigned int bitlen) {
    xing = XingInfo();
    if (bitlen < 64) return false;
    const unsigned long magic = mad_bit_read(&ptr, 32);
    if (magic != (('X' << 24) | ('i' << 16) | ('n' << 8) | 'g') && magic != (('I' << 24) | ('n' << 16) | ('f' << 8) | 'o'))
        return false;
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
    // The encoder's extension: its name, and 12 bytes on the encoder delay
    // and the padding at the end, 12 bits each.  Read where the encoders
    // that write them there name themselves.
    if (bitlen >= 24 * 8) {
        char name[9];
        for (char& c : name) c = static_cast<char>(mad_bit_read(&ptr, 8));
        if (std::memcmp(name, "LAME", 4) == 0 || std::memcmp(name, "Lavf", 4) == 0 || std::memcmp(name, "Lavc", 4) == 0) {
            mad_bit_skip(&ptr, 12 * 8);
            const unsigned long v = mad_bit_read(&ptr, 24);
            xing.delay = static_cast<int>(v >> 12);
            xing.padding = static_cast<int>(v & 0xFFF);
        }
    }
    xing.flags = flags;
    return true;
}

size_t CMp3Decode::ReadAt(ULONGLONG offset, BYTE* buf, size_t n) {
    if (offset >= m_ullAudioEnd) return 0;
    if (n > m_ullAudioEnd - offset) n = static_cast<size_t>(m_ullAudioEnd - offset);
    std::clearerr(m_pFile);
    if (_fseeki64(m_pFile, static_cast<INT64>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, m_pFile);
}

// Finds the first frame after any ID3v2 tags: a frame header followed by
// kConfirmFrames more of the same stream, each where the one before ends
// (or the file ending there).  A "Xing" or "Info" header in it makes the
// audio start at the next frame.  Sets m_ullFirstFrame, m_ullAudioStart,
// m_dwStreamHeader and m_xing.
bool CMp3Decode::FindFirstFrame() {
    // Skip ID3v2 tags by their sizes: their contents may hold false syncs.
    ULONGLONG offset = 0;
    for (;;) {
        BYTE head[10];
        ULONGLONG tag = Id3v2TagSize(head, ReadAt(offset, head, sizeof head));
        if (!tag) break;
        offset += tag;
    }

    std::vector<BYTE> buf(kScanSize + 4);
    const ULONGLONG limit = offset + kSyncSearchSpan;
    for (ULONGLONG base = offset; base < m_ullAudioEnd && base < limit; base += kScanSize) {
        const size_t got = ReadAt(base, buf.data(), buf.size());
        if (got < 4) break;
        for (size_t i = 0; i + 4 <= got && i < kScanSize; ++i) {
            FrameHeader first;
            if (buf[i] != 0xFF || !ParseFrameHeader(&buf[i], first)) continue;
            const ULONGLONG at = base + i;
            if (!StreamContinuesAt(at, first.bits & kStreamBits)) continue;

            m_ullFirstFrame = m_ullAudioStart = at;
            m_dwStreamHeader = first.bits & kStreamBits;
            if (first.layer == 3) {
                const size_t side = SideInfoEnd(first);
                std::vector<BYTE> frame(first.bytes + MAD_BUFFER_GUARD, 0);
                const size_t n = ReadAt(at, frame.data(), first.bytes);
                if (n > side) {
                    mad_bitptr ptr;
                    mad_bit_init(&ptr, frame.data() + side);
                    if (ParseXingHeader(m_xing, ptr, static_cast<unsigned int>((n - side) * 8)))
                        m_ullAudioStart = at + first.bytes;  // the header frame carries no sound
                }
            }
            return true;
        }
    }
    return false;
}

bool CMp3Decode::StreamContinuesAt(ULONGLONG offset, DWORD bits) {
    BYTE h[4];
    FrameHeader fh;
    if (ReadAt(offset, h, 4) < 4 || !ParseFrameHeader(h, fh) || (fh.bits & kStreamBits) != bits) return false;
    ULONGLONG next = offset + fh.bytes;
    bool confirmed = true;
    for (int k = 0; k < kConfirmFrames && confirmed; ++k) {
        if (next >= m_ullAudioEnd) {
            // The file ends with this frame (or cuts a later one).
            confirmed = next == m_ullAudioEnd || k > 0;
            break;
        }
        if (ReadAt(next, h, 4) < 4) break;  // ends inside a header: a cut file
        confirmed = ParseFrameHeader(h, fh) && (fh.bits & kStreamBits) == bits;
        next += fh.bytes;
    }
    return confirmed;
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

    INT64 size = GetStreamSize64(m_pFile);
    m_ullFileSize = size > 0 ? static_cast<ULONGLONG>(size) : 0;
    // A trailing ID3v1 tag is not audio.
    m_ullAudioEnd = m_ullFileSize;
    if (m_ullFileSize >= 128) {
        BYTE tag[3];
        if (ReadAt(m_ullFileSize - 128, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0) m_ullAudioEnd -= 128;
    }

    if (!FindFirstFrame()) {
        Close();
        return false;
    }
    // The stream's facts from its first audio frame (the header frame's
    // own, when nothing follows it).
    BYTE h[4];
    FrameHeader header;
    if (ReadAt(m_ullAudioStart, h, 4) < 4 || !ParseFrameHeader(h, header) ||
        (header.bits & kStreamBits) != m_dwStreamHeader) {
        ReadAt(m_ullFirstFrame, h, 4);
        ParseFrameHeader(h, header);
    }
    m_nSampleRate = header.sampleRate;
    m_bStereo = !header.mono;
    Segment first;
    first.bits = m_dwStreamHeader;
    first.rate = header.sampleRate;
    first.samples = header.samples;
    m_segments.push_back(first);

    int bitrate = header.bitrate;
    const ULONGLONG span = m_ullAudioEnd - m_ullFirstFrame;
    INT64 frames = -1;  // audio frames, where known
    bool trimEnd = false;
    if ((m_xing.flags & 1) && m_xing.frames > 0) {
        frames = m_xing.frames;
        trimEnd = true;
        const double seconds = static_cast<double>(m_xing.frames) * header.samples / m_nSampleRate;
        const double bytes = (m_xing.flags & 2) ? m_xing.bytes : static_cast<double>(span);
        // A byte count that does not fit the length is no average.
        const double average = bytes * 8.0 / seconds;
        if (average >= 1000.0 && average <= 640000.0) bitrate = static_cast<int>(average);
        // Nor is a header whose byte count is not the file's (files joined
        // after it, or cut) the file's length.
        const double have = static_cast<double>(span);
        if ((m_xing.flags & 2) && std::fabs(bytes - have) > std::max(bytes, have) / 16) frames = -1;
    }
    m_nBitrate = bitrate;
    m_frameIndex.push_back(m_ullAudioStart);
    if (frames < 0 && m_ullAudioStart != m_ullFirstFrame) {
        // The header frame does not tell: the frames are counted.
        const INT64 none = std::numeric_limits<INT64>::max();
        LocateFrames(none, none, nullptr);
        frames = m_llIndexedFrames;
        trimEnd = false;
    }
    m_nStartTrim = m_xing.delay >= 0 ? static_cast<unsigned int>(m_xing.delay) + kDecoderDelay : 0;
    if (frames >= 0) {
        INT64 end = FrameOut(frames);
        if (trimEnd && m_xing.delay >= 0) end = std::min<INT64>(end, end + kDecoderDelay - m_xing.padding);
        m_llLength = std::max<INT64>(end - m_nStartTrim, 0);
        m_bExactLength = true;
    } else {
        // Tags before and after the audio are not part of it.
        m_llLength = static_cast<INT64>(static_cast<double>(span) * 8.0 * m_nSampleRate / header.bitrate);
    }

    // Decoding starts at the first audio frame.
    RestartAt(m_ullAudioStart);
    m_dwDecodeBits = m_dwStreamHeader;
    StartRun(m_nSampleRate, 0);
    m_nSkipSamples = m_nStartTrim;
    SetSamplePosition(0);
    m_bOpen = true;
    return true;
}

// ---------------------------------------------------------------------
// Decoding

// Drops whatever the decoder holds and makes the next read start at
// offset.
void CMp3Decode::RestartAt(ULONGLONG offset) {
    m_ullReadPos = m_ullBufferPos = offset;
    m_bGuardAdded = false;
    m_nBufferBytes = 0;
    m_stream.buffer = nullptr;
    m_stream.next_frame = nullptr;
    m_stream.md_len = 0;  // no bit reservoir from before the jump
    m_stream.sync = 0;
    mad_frame_mute(&m_frame);
    mad_synth_mute(&m_synth);
    m_synth.pcm.length = 0;
    m_queue[0].clear();
    m_queue[1].clear();
    m_nQueueRead = 0;
    m_nSkipSamples = 0;
    m_bEndOfStream = false;
}

// Moves the bytes libmad has not consumed to the start of the buffer and
// reads more after them, up to the end of the audio.  There a zero tail
// lets libmad decode the last frame.  False when nothing more can come.
bool CMp3Decode::FillBuffer() {
    size_t keep = 0;
    if (m_stream.buffer && m_stream.next_frame) {
        keep = static_cast<size_t>(m_stream.bufend - m_stream.next_frame);
        if (keep > m_nBufferBytes) keep = m_nBufferBytes;
        std::memmove(m_buffer, m_stream.next_frame, keep);
    }
    m_ullBufferPos = m_ullReadPos - keep;
    size_t got = 0;
    if (!m_bGuardAdded && keep < kBufferSize) {
        got = ReadAt(m_ullReadPos, m_buffer + keep, kBufferSize - keep);
        m_ullReadPos += got;
    }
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

// A frame whose body fails to decode still takes its time: it plays as
// silence, so that what follows stays where it belongs.  False at the end
// of the audio, once the resampler has given up what it held.
bool CMp3Decode::DecodeNextFrame() {
    for (;;) {
        if (!m_stream.buffer) {
            if (!FillBuffer()) break;
        }
        const int rc = mad_frame_decode(&m_frame, &m_stream);
        if (rc != 0 && !MAD_RECOVERABLE(m_stream.error)) {
            if (!FillBuffer()) break;
            continue;
        }
        FrameHeader h;
        const bool known = m_stream.this_frame && m_stream.bufend - m_stream.this_frame >= 4 &&
                           ParseFrameHeader(m_stream.this_frame, h);
        const bool same = known && (h.bits & kStreamBits) == m_dwDecodeBits;
        if (rc != 0) {
            // A false sync in damaged data is skipped; one of the stream's
            // frames is not.
            if (!IsFrameBodyError(m_stream.error) || !same) continue;
            mad_frame_mute(&m_frame);
        } else if (!same) {
            // Another rate from here on where the frames that follow keep
            // it; otherwise a damaged header, or a false sync in damaged
            // data, which keeps its time as silence.
            const ULONGLONG offset = m_ullBufferPos + static_cast<ULONGLONG>(m_stream.this_frame - m_buffer);
            if (known && !((h.bits ^ m_dwDecodeBits) & kLayerBits) && StreamContinuesAt(offset, h.bits & kStreamBits)) {
                FinishRun(m_llDecodeFrame);
                m_dwDecodeBits = h.bits & kStreamBits;
                const Segment& seg = SegmentOf(m_llDecodeFrame);
                StartRun(h.sampleRate, seg.frame == m_llDecodeFrame && seg.bits == m_dwDecodeBits ? seg.out : -1);
            } else {
                mad_frame_mute(&m_frame);
            }
        }
        ++m_llDecodeFrame;
        m_nBitrate = static_cast<int>(m_frame.header.bitrate);
        mad_synth_frame(&m_synth, &m_frame);
        QueueFrame();
        return true;
    }
    FinishRun(-1);
    return m_nQueueRead < m_queue[0].size();
}

void CMp3Decode::StartRun(int nRate, INT64 llRunStart) {
    m_pResampler.reset();
    m_llRunStart = llRunStart;
    m_llRunMade = 0;
    m_llDropOut = 0;
    if (nRate == m_nSampleRate) return;
    // Both channels always: a run may change its channel mode too.  The
    // resampler lives in the library loaded on first use.
    if (const FfPartsTable* ff = FfParts(); ff && ff->createResampler)
        m_pResampler.reset(ff->createResampler(2, nRate, m_nSampleRate));
}

void CMp3Decode::FinishRun(INT64 llFrame) {
    if (!m_pResampler) return;
    Resample(nullptr, nullptr, 0);
    INT64 end = -1;
    if (llFrame >= 0) {
        const Segment& seg = SegmentOf(llFrame);
        if (seg.frame == llFrame) end = seg.out;
    } else if (m_bIndexComplete) {
        end = FrameOut(m_llIndexedFrames);
    }
    if (m_llRunStart >= 0 && end >= 0) {
        // The resampler's rounding may leave the run a few samples off its
        // length at the output rate; what follows stays where the seeks and
        // the length put it.
        const INT64 missing = end - m_llRunStart - m_llRunMade;
        const size_t queued = m_queue[0].size() - m_nQueueRead;
        if ((missing > 0 && missing <= 64) || (missing < 0 && -missing <= 64 && static_cast<size_t>(-missing) <= queued)) {
            const size_t size = m_queue[0].size() + static_cast<size_t>(missing);
            m_queue[0].resize(size, 0);
            if (m_bStereo) m_queue[1].resize(size, 0);
        }
    }
    m_pResampler.reset();
}

void CMp3Decode::QueuePlanes(const mad_fixed_t* left, const mad_fixed_t* right, bool bStereo, unsigned int n) {
    if (m_nQueueRead > 0 && m_nQueueRead >= m_queue[0].size()) {
        m_queue[0].clear();
        m_queue[1].clear();
        m_nQueueRead = 0;
    }
    if (m_bStereo) {
        m_queue[0].insert(m_queue[0].end(), left, left + n);
        m_queue[1].insert(m_queue[1].end(), right, right + n);
    } else if (bStereo) {
        for (unsigned int i = 0; i < n; ++i) m_queue[0].push_back((left[i] >> 1) + (right[i] >> 1));
    } else {
        m_queue[0].insert(m_queue[0].end(), left, left + n);
    }
}

void CMp3Decode::QueueFrame() {
    const unsigned int length = m_synth.pcm.length;
    const unsigned int skip = std::min(m_nSkipSamples, length);
    m_nSkipSamples -= skip;
    const bool stereo = m_synth.pcm.channels == 2;
    const mad_fixed_t* left = m_synth.pcm.samples[0] + skip;
    const mad_fixed_t* right = (stereo ? m_synth.pcm.samples[1] : m_synth.pcm.samples[0]) + skip;
    if (m_pResampler) {
        if (length > skip) Resample(left, right, length - skip);
    } else {
        QueuePlanes(left, right, stereo, length - skip);
    }
}

void CMp3Decode::Resample(const mad_fixed_t* left, const mad_fixed_t* right, unsigned int n) {
    // mad's fixed point (28 fraction bits) to float and back.
    constexpr float kOne = static_cast<float>(MAD_F_ONE);
    const float* in[2] = {nullptr, nullptr};
    if (left) {
        for (int c = 0; c < 2; ++c) {
            const mad_fixed_t* src = c == 0 ? left : right;
            m_resampleIn[c].resize(n);
            for (unsigned int i = 0; i < n; ++i) m_resampleIn[c][i] = static_cast<float>(src[i]) / kOne;
            in[c] = m_resampleIn[c].data();
        }
    }
    const long got = m_pResampler->Convert(left ? in : nullptr, left ? static_cast<long>(n) : 0);
    if (got <= 0) return;
    const float* const* planes = m_pResampler->Planes();
    for (int c = 0; c < 2; ++c) {
        m_resampled[c].resize(static_cast<size_t>(got));
        for (long i = 0; i < got; ++i) {
            const float v = std::clamp(planes[c][i] * kOne, -8.0f * kOne, 8.0f * kOne);
            m_resampled[c][static_cast<size_t>(i)] = static_cast<mad_fixed_t>(std::lrint(v));
        }
    }
    m_llRunMade += got;
    const long drop = static_cast<long>(std::min<INT64>(m_llDropOut, got));
    m_llDropOut -= drop;
    QueuePlanes(m_resampled[0].data() + drop, m_resampled[1].data() + drop, true, static_cast<unsigned int>(got - drop));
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
    const size_t avail = m_queue[0].size() - m_nQueueRead;
    const UINT n = nFrames < avail ? nFrames : static_cast<UINT>(avail);
    const mad_fixed_t* left = m_queue[0].data() + m_nQueueRead;
    const mad_fixed_t* right = m_bStereo ? m_queue[1].data() + m_nQueueRead : nullptr;
    for (UINT i = 0; i < n; ++i) {
        int l = LinearDither(left[i], m_ditherLeft);
        *out++ = static_cast<BYTE>(l & 0xFF);
        *out++ = static_cast<BYTE>((l >> 8) & 0xFF);
        if (right) {
            int r = LinearDither(right[i], m_ditherRight);
            *out++ = static_cast<BYTE>(r & 0xFF);
            *out++ = static_cast<BYTE>((r >> 8) & 0xFF);
        }
    }
    m_nQueueRead += n;
    return n;
}

UINT CMp3Decode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bOpen || !pBuf) return 0;
    INT64 target = 0;
    if (m_range.TakeSeek(&target) && target >= 0) ApplyPendingSeek(target);
    if (m_bEndOfStream) return 0;

    const UINT frameBytes = static_cast<UINT>(2 * GetChannels());
    UINT wanted = nBytes / frameBytes;
    const INT64 end = m_llRangeEnd;
    if (end > 0 || m_bExactLength) {
        // Sample frames up to the range end (its first sample at or after
        // it) or the end of the audio.
        INT64 endSample = m_bExactLength ? m_llLength : std::numeric_limits<INT64>::max();
        if (end > 0) endSample = std::min(endSample, (end * m_nSampleRate + 999) / 1000);
        if (m_llSamplePos >= endSample) return 0;
        if (endSample - m_llSamplePos < static_cast<INT64>(wanted)) wanted = static_cast<UINT>(endSample - m_llSamplePos);
    }

    BYTE* out = static_cast<BYTE*>(pBuf);
    UINT done = 0;
    while (done < wanted) {
        if (m_nQueueRead >= m_queue[0].size()) {
            // A seek's target may lie past the start of the frame: its
            // samples before it are not queued.
            if (!DecodeNextFrame()) {
                m_bEndOfStream = true;
                break;
            }
            continue;
        }
        UINT n = PackPcm16(out + static_cast<size_t>(done) * frameBytes, wanted - done);
        done += n;
    }
    SetSamplePosition(m_llSamplePos + done);
    return done * frameBytes;
}

// ---------------------------------------------------------------------
// Seeking, length and position

const CMp3Decode::Segment& CMp3Decode::SegmentOf(INT64 llFrame) const {
    size_t i = m_segments.size() - 1;
    while (i > 0 && m_segments[i].frame > llFrame) --i;
    return m_segments[i];
}

INT64 CMp3Decode::FrameOut(INT64 llFrame) const {
    const Segment& seg = SegmentOf(llFrame);
    const INT64 in = (llFrame - seg.frame) * seg.samples;
    return seg.out + (seg.rate == m_nSampleRate ? in : in * m_nSampleRate / seg.rate);
}

INT64 CMp3Decode::LengthMs() const {
    return m_nSampleRate > 0 ? m_llLength * 1000 / m_nSampleRate : 0;
}

void CMp3Decode::SetSamplePosition(INT64 llSamples) {
    m_llSamplePos = llSamples;
    m_llPositionMs = m_nSampleRate > 0 ? llSamples * 1000 / m_nSampleRate : 0;
}

void CMp3Decode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    if (llDen <= 0 || llNum < 0 || llNum > llDen) return;
    const INT64 length = LengthMs();
    if (length <= 0) return;
    const double f = static_cast<double>(llNum) / static_cast<double>(llDen);
    INT64 target;
    if (bInRange) {
        const INT64 start = m_llRangeStart;
        target = start + static_cast<INT64>(f * static_cast<double>(m_range.EndMs(length) - start));
    } else {
        target = static_cast<INT64>(f * static_cast<double>(length));
    }
    m_range.RequestSeek(target);
}

INT64 CMp3Decode::SeekMs(INT64 llMs) {
    const INT64 length = LengthMs();
    if (llMs < 0 || length <= 0) return length;
    m_range.RequestSeek(llMs > length ? length : llMs);
    return length;
}

void CMp3Decode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    m_llRangeStart = llStartMs > 0 ? llStartMs : 0;
    m_llRangeEnd = (llEndMs > 0 && llEndMs < LengthMs()) ? llEndMs : 0;
    if (llStartMs > 0) SeekMs(llStartMs);
}

// Offsets of frames llFirst..llLast into pOffsets, walking the frame
// headers from the nearest frame already known.  Where a frame is not
// followed by another, the next frame header of the stream within
// kResyncSpan continues the count; when none is found the audio ends
// there.  False when the audio ends before llLast.
bool CMp3Decode::LocateFrames(INT64 llFirst, INT64 llLast, ULONGLONG* pOffsets) {
    if (m_bIndexComplete && llLast >= m_llIndexedFrames) return false;
    size_t slot = static_cast<size_t>(llFirst / kIndexStep);
    if (slot >= m_frameIndex.size()) slot = m_frameIndex.size() - 1;
    INT64 n = static_cast<INT64>(slot) * kIndexStep;
    ULONGLONG at = m_frameIndex[slot];
    DWORD bits = SegmentOf(n).bits;

    std::vector<BYTE> win(65536);
    ULONGLONG winStart = 0;
    size_t winBytes = 0;
    // The 4 bytes at offset, through a window of the file.
    auto header = [&](ULONGLONG offset, FrameHeader& h) {
        if (offset < winStart || offset + 4 > winStart + winBytes) {
            winStart = offset;
            winBytes = ReadAt(offset, win.data(), win.size());
            if (winBytes < 4) return false;
        }
        const BYTE* p = &win[static_cast<size_t>(offset - winStart)];
        return ParseFrameHeader(p, h) && (h.bits & kStreamBits) == bits;
    };

    for (;;) {
        FrameHeader h;
        bool found = at < m_ullAudioEnd && header(at, h);
        BYTE b[4];
        if (!found && at < m_ullAudioEnd && ReadAt(at, b, 4) == 4 && ParseFrameHeader(b, h) &&
            !((h.bits ^ bits) & kLayerBits) && StreamContinuesAt(at, h.bits & kStreamBits)) {
            // Another rate from here on: the frames that follow keep it.
            found = true;
            bits = h.bits & kStreamBits;
            if (n > m_segments.back().frame) {
                Segment seg;
                seg.frame = n;
                seg.bits = bits;
                seg.rate = h.sampleRate;
                seg.samples = h.samples;
                seg.out = FrameOut(n);
                m_segments.push_back(seg);
            }
        }
        if (!found && at < m_ullAudioEnd) {
            // Lost the chain: look for the stream's next frame, followed by
            // another one (or by the end).
            const ULONGLONG stop = at + kResyncSpan < m_ullAudioEnd ? at + kResyncSpan : m_ullAudioEnd;
            for (ULONGLONG p = at + 1; p < stop && !found; ++p) {
                FrameHeader next;
                if (!header(p, h)) continue;
                found = p + h.bytes >= m_ullAudioEnd || header(p + h.bytes, next);
                if (found) at = p;
            }
        }
        if (!found) {
            m_bIndexComplete = true;
            m_llIndexedFrames = n;
            return false;
        }
        if (n >= llFirst) pOffsets[n - llFirst] = at;
        if (n == llLast) return true;
        at += h.bytes;
        ++n;
        if (n % kIndexStep == 0 && static_cast<size_t>(n / kIndexStep) == m_frameIndex.size()) m_frameIndex.push_back(at);
    }
}

// The audio resumes at the target's sample: the frame that holds it is
// decoded and its samples before the target dropped.  The frames before
// that frame are decoded first and their sound dropped too: they hold the
// bit reservoir and the filter state the target frame builds on.
void CMp3Decode::ApplyPendingSeek(INT64 llTargetMs) {
    if (llTargetMs >= LengthMs()) {
        // The end: nothing more to play.
        RestartAt(m_ullAudioEnd);
        m_bEndOfStream = true;
        SetSamplePosition(llTargetMs * m_nSampleRate / 1000);
        return;
    }
    const INT64 sample = llTargetMs * m_nSampleRate / 1000;
    const INT64 at = StreamSample(sample);

    enum { kMaxLead = 64 };
    ULONGLONG offsets[kMaxLead + 1];
    INT64 target = 0;
    INT64 count = 0;
    unsigned int skip = 0;
    INT64 runStart = at;  // output sample of the first sample decoded
    // The walk to the target may meet a change of rate before it, which
    // moves the target's frame: then it is found again.
    for (size_t known = 0; known != m_segments.size();) {
        known = m_segments.size();
        size_t i = known - 1;
        while (i > 0 && m_segments[i].out > at) --i;
        const Segment& seg = m_segments[i];
        INT64 in = at - seg.out;
        runStart = at;
        if (seg.rate != m_nSampleRate) {
            // The resampler starts a little before the target, on a sample
            // that lies on an output sample, so that what it delivers from
            // the target on is what a decode from the start delivers there.
            const INT64 step = seg.rate / std::gcd(seg.rate, m_nSampleRate);
            in = std::max<INT64>(in * seg.rate / m_nSampleRate - kResamplerLead, 0) / step * step;
            runStart = seg.out + in * m_nSampleRate / seg.rate;
        }
        target = seg.frame + in / seg.samples;
        skip = static_cast<unsigned int>(in % seg.samples);
        if (target == 0) break;
        const INT64 first = target > kMaxLead ? target - kMaxLead : 0;
        count = target - first;
        if (!LocateFrames(first, target, offsets)) {
            // The audio ends before the target.
            RestartAt(m_ullAudioEnd);
            m_bEndOfStream = true;
            const INT64 frames = m_bIndexComplete ? m_llIndexedFrames : target;
            SetSamplePosition(std::max<INT64>(FrameOut(frames) - m_nStartTrim, 0));
            return;
        }
    }
    const Segment& seg = SegmentOf(target);
    if (target == 0) {
        RestartAt(m_ullAudioStart);
    } else {
        // Enough frames before the target for the largest reservoir (511
        // bytes) of the frame before it, and that frame.
        INT64 lead = 1;
        ULONGLONG reservoir = 0;
        while (lead < count && reservoir < 1024) {
            reservoir += offsets[count - lead] - offsets[count - lead - 1];
            ++lead;
        }
        const ULONGLONG resume = offsets[count];
        RestartAt(offsets[count - lead]);
        while ((m_stream.buffer ? m_ullBufferPos + static_cast<ULONGLONG>(m_stream.next_frame - m_buffer)
                                : m_ullReadPos) < resume) {
            if (!m_stream.buffer && !FillBuffer()) break;
            if (mad_frame_decode(&m_frame, &m_stream) == 0) {
                mad_synth_frame(&m_synth, &m_frame);
                continue;
            }
            if (MAD_RECOVERABLE(m_stream.error)) continue;
            if (!FillBuffer()) break;
        }
        m_synth.pcm.length = 0;
        m_bEndOfStream = false;
    }
    m_llDecodeFrame = target;
    m_dwDecodeBits = seg.bits;
    StartRun(seg.rate, runStart);
    m_llDropOut = at - runStart;
    m_nSkipSamples = skip;
    SetSamplePosition(sample);
}

INT64 CMp3Decode::GetDuration(bool bSeconds, bool bInRange) const {
    if (bInRange && m_llLength > 0) return m_range.Duration(LengthMs(), bSeconds);
    return bSeconds ? LengthMs() / 1000 : LengthMs();
}

INT64 CMp3Decode::GetPosition(bool bSeconds, bool bInRange) const {
    INT64 pos = m_llPositionMs;
    if (bInRange) pos = pos > m_llRangeStart ? pos - m_llRangeStart : 0;
    return bSeconds ? pos / 1000 : pos;
}
