#include "codecs/mp3/Mp3Decode.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "codecs/ffparts/FfParts.h"
#include "codecs/mp3/Mp3Frame.h"
#include "platform/files.h"

namespace {

DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The six digits at p as a number; false when they are not all digits.
bool SixDigits(const BYTE* p, ULONGLONG* pValue) {
    ULONGLONG v = 0;
    for (int k = 0; k < 6; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        v = v * 10 + static_cast<ULONGLONG>(p[k] - '0');
    }
    *pValue = v;
    return true;
}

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
// How far a Lyrics3 block's end is looked for (version 1 holds at most
// 5100 bytes of lyrics).
const ULONGLONG kLyricsSpan = 65536;
// Places through the file (the last near its end) where the bit rates and
// the lengths of the frames are looked at, and the frames from its start
// that are.
const int kRateProbes = 8;
const int kLeadingFrames = 32;
// How far a header frame's count of a stream of changing bit rates may lie
// from the frames its lengths there make (as a factor) and still be taken.
const double kCountSlack = 1.25;
// Frames that must follow the first one, back to back, before a file is
// taken as MPEG audio (fewer when the file ends after them).
const int kConfirmFrames = 2;

using FrameHeader = Mp3FrameHeader;

// A decoder delivers each sample this many samples after the frames that
// encode it begin: the overlap of the transform and the synthesis filter
// bank.  The encoder's delay in its header extension does not include it.
const unsigned int kDecoderDelay = 529;

// Body errors leave the frame's header decoded: the frame is there, only
// its sound is lost.
bool IsFrameBodyError(mad_error error) {
    return (error & 0xFF00) == 0x0200;
}

bool IsVbrMagic(const BYTE* p) {
    return std::memcmp(p, "Xing", 4) == 0 || std::memcmp(p, "Info", 4) == 0;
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
    m_ullWindowPos = 0;
    m_nWindowBytes = 0;
    m_llLength = 0;
    m_bExactLength = false;
    m_llFrames = -1;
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

size_t CMp3Decode::Peek(ULONGLONG offset, size_t n, const BYTE** pp) {
    const ULONGLONG end = m_ullWindowPos + m_nWindowBytes;
    if (offset < m_ullWindowPos || offset >= end || (offset + n > end && end < m_ullAudioEnd)) {
        m_window.resize(std::max<size_t>(kWindowSize, n));
        m_ullWindowPos = offset;
        m_nWindowBytes = ReadAt(offset, m_window.data(), m_window.size());
        if (m_nWindowBytes == 0) return 0;
    }
    *pp = m_window.data() + (offset - m_ullWindowPos);
    return static_cast<size_t>(std::min<ULONGLONG>(n, m_ullWindowPos + m_nWindowBytes - offset));
}

ULONGLONG CMp3Decode::TagSizeAt(ULONGLONG offset, bool bBoundary) {
    const BYTE* p = nullptr;
    const size_t n = Peek(offset, 32, &p);
    if (n < 3) return 0;
    if (p[0] == 'I') return Id3v2TagSize(p, n);
    if (p[0] == 'A' && n == 32 && std::memcmp(p, "APETAGEX", 8) == 0) {
        // An APEv2 header gives the size of the items and the footer after
        // it; a footer met here stands after items that were not known as
        // a tag.
        return (Le32(p + 20) & 0x20000000u) ? 32 + static_cast<ULONGLONG>(Le32(p + 12)) : 32;
    }
    if (!bBoundary) return 0;
    if (p[0] == 'L' && n >= 11 && std::memcmp(p, "LYRICSBEGIN", 11) == 0) return Lyrics3SizeAt(offset);
    return std::memcmp(p, "TAG", 3) == 0 ? 128 : 0;
}

// A Lyrics3 block ends with "LYRICSEND" (version 1) or with its size in
// six digits, counted from "LYRICSBEGIN" to them, and "LYRICS200".
ULONGLONG CMp3Decode::Lyrics3SizeAt(ULONGLONG offset) {
    const BYTE* p = nullptr;
    const size_t n = Peek(offset, kLyricsSpan, &p);
    static const char kMark[] = "LYRICS";
    const BYTE* const end = p + n;
    for (const BYTE* q = p + 11; q + 9 <= end; ++q) {
        q = std::search(q, end, kMark, kMark + 6);
        if (q + 9 > end) break;
        ULONGLONG size = 0;
        if (std::memcmp(q + 6, "END", 3) == 0) return static_cast<ULONGLONG>(q + 9 - p);
        if (std::memcmp(q + 6, "200", 3) == 0 && q - p >= 17 && SixDigits(q - 6, &size) &&
            size == static_cast<ULONGLONG>(q - 6 - p))
            return size + 15;
    }
    return 0;
}

ULONGLONG CMp3Decode::SkipTags(ULONGLONG offset) {
    while (offset < m_ullAudioEnd) {
        const ULONGLONG size = TagSizeAt(offset, true);
        if (size == 0) break;
        offset += size;
    }
    return offset;
}

void CMp3Decode::TrimTrailingTags() {
    BYTE t[32];
    if (m_ullAudioEnd >= 128 && ReadAt(m_ullAudioEnd - 128, t, 3) == 3 && std::memcmp(t, "TAG", 3) == 0)
        m_ullAudioEnd -= 128;
    // Before it, an APEv2 tag (which ends with its footer) and a Lyrics3
    // version 2 block (which ends with its size), in either order.
    for (bool more = true; more;) {
        more = false;
        ULONGLONG size = 0;
        if (m_ullAudioEnd >= 32 && ReadAt(m_ullAudioEnd - 32, t, 32) == 32 && std::memcmp(t, "APETAGEX", 8) == 0) {
            size = Le32(t + 12) + ((Le32(t + 20) & 0x80000000u) ? 32 : 0);
            if (size < 32) size = 0;
        } else if (m_ullAudioEnd >= 15 && ReadAt(m_ullAudioEnd - 15, t, 15) == 15 &&
                   std::memcmp(t + 6, "LYRICS200", 9) == 0 && SixDigits(t, &size)) {
            size += 15;
        }
        if (size > 0 && size <= m_ullAudioEnd) {
            m_ullAudioEnd -= size;
            more = true;
        }
    }
}

bool CMp3Decode::ReadHeaderFrame(ULONGLONG offset, const FrameHeader& h, XingInfo* pXing) {
    if (h.layer != 3) return false;
    const size_t side = SideInfoEnd(h);
    const BYTE* p = nullptr;
    const size_t n = Peek(offset, h.bytes, &p);
    if (n < side + 8 || !IsVbrMagic(p + side)) return false;
    std::vector<BYTE> body(p + side, p + n);
    body.resize(body.size() + MAD_BUFFER_GUARD, 0);
    mad_bitptr ptr;
    mad_bit_init(&ptr, body.data());
    XingInfo xing;
    if (!ParseXingHeader(xing, ptr, static_cast<unsigned int>((n - side) * 8))) return false;
    if (pXing) *pXing = xing;
    return true;
}

// Finds the first frame after any tags: a frame header followed by
// kConfirmFrames more of the same stream, each where the one before ends
// (or the file ending there).  A "Xing" or "Info" header in it makes the
// audio start at the next frame.  Sets m_ullFirstFrame, m_ullAudioStart,
// m_dwStreamHeader and m_xing.
bool CMp3Decode::FindFirstFrame() {
    // Tags are skipped by their sizes: their contents may hold false syncs.
    const ULONGLONG offset = SkipTags(0);
    std::vector<BYTE> buf(kScanSize + 4);
    ULONGLONG limit = offset + kSyncSearchSpan;
    for (ULONGLONG base = offset; base < m_ullAudioEnd && base < limit;) {
        const size_t got = ReadAt(base, buf.data(), buf.size());
        if (got < 4) break;
        ULONGLONG next = base + kScanSize;
        for (size_t i = 0; i + 4 <= got && i < kScanSize; ++i) {
            if (buf[i] != 0xFF) {
                // A tag after junk is skipped whole too.
                const ULONGLONG tag = buf[i] == 'I' || buf[i] == 'A' ? TagSizeAt(base + i, false) : 0;
                if (tag == 0) continue;
                next = base + i + tag;
                limit += tag;
                break;
            }
            FrameHeader first;
            if (!ParseFrameHeader(&buf[i], first)) continue;
            const ULONGLONG at = base + i;
            if (!StreamContinuesAt(at, first.bits & kStreamBits)) continue;

            m_ullFirstFrame = m_ullAudioStart = at;
            m_dwStreamHeader = first.bits & kStreamBits;
            // The header frame carries no sound.
            if (ReadHeaderFrame(at, first, &m_xing)) m_ullAudioStart = at + first.bytes;
            return true;
        }
        base = next;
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

bool CMp3Decode::NextFrame(ULONGLONG* pAt, DWORD bits, FrameHeader& h) {
    ULONGLONG at = *pAt;
    for (;;) {
        at = SkipTags(at);
        if (at >= m_ullAudioEnd) return false;
        const BYTE* p = nullptr;
        if (Peek(at, 4, &p) == 4 && ParseFrameHeader(p, h)) break;
        // Junk: the stream's next frame followed by another one (or by the
        // end), a frame of another rate that its stream follows, or a tag.
        const ULONGLONG stop = std::min(at + kResyncSpan, m_ullAudioEnd);
        ULONGLONG q = at + 1;
        bool found = false;
        for (; q < stop && !found; ++q) {
            if (Peek(q, 4, &p) < 4) return false;  // the audio ends within a header's length
            if (p[0] != 0xFF) {
                if ((p[0] == 'I' || p[0] == 'A') && TagSizeAt(q, false)) break;
                continue;
            }
            if (!ParseFrameHeader(p, h)) continue;
            const DWORD stream = h.bits & kStreamBits;
            if (stream == bits) {
                const ULONGLONG next = q + h.bytes;
                FrameHeader after;
                const BYTE* a = nullptr;
                found = next >= m_ullAudioEnd ||
                        (Peek(next, 4, &a) == 4 && ParseFrameHeader(a, after) && (after.bits & kStreamBits) == bits);
            } else {
                found = !((stream ^ bits) & kLayerBits) && StreamContinuesAt(q, stream);
            }
            if (found) break;
        }
        if (found) {
            at = q;
            break;
        }
        if (q >= stop) return false;
        at = q;  // a tag, passed at the top
    }
    *pAt = at;
    return true;
}

CMp3Decode::FrameSample CMp3Decode::SampleFrames(const FrameHeader& first, bool bCount) {
    FrameSample sample;
    const int bitrate = first.bitrate;
    // The first frames, back to back.
    ULONGLONG at = m_ullAudioStart;
    int leading = 0;
    for (; leading < kLeadingFrames && at < m_ullAudioEnd; ++leading) {
        const BYTE* p = nullptr;
        FrameHeader h;
        if (Peek(at, 4, &p) < 4) break;  // a cut last frame
        const bool stream = ParseFrameHeader(p, h) && (h.bits & kStreamBits) == m_dwStreamHeader;
        if (!stream || h.bitrate != bitrate) {
            sample.constant = false;
            if (!bCount) return sample;
            if (!stream) break;
        }
        at += h.bytes;
    }
    const ULONGLONG span = m_ullAudioEnd - m_ullAudioStart;
    const ULONGLONG walked = std::min(at, m_ullAudioEnd) - m_ullAudioStart;
    if (at >= m_ullAudioEnd) {
        sample.frames = leading;
        return sample;
    }
    // Further on, at each place the frames of the stream that stand back to
    // back (two at least) within a read: their bit rate, and how many
    // frames a byte holds there.
    std::vector<BYTE> buf(kScanSize);
    double density = 0;
    int places = 0;
    for (int k = 1; k <= kRateProbes; ++k) {
        ULONGLONG base = m_ullAudioStart + span * static_cast<ULONGLONG>(k) / kRateProbes;
        if (k == kRateProbes) base = m_ullAudioEnd > kScanSize ? m_ullAudioEnd - kScanSize : 0;
        if (base <= at) continue;
        const size_t got = ReadAt(base, buf.data(), buf.size());
        size_t i = 0;
        FrameHeader h, next;
        for (; i + 4 <= got; ++i) {
            if (buf[i] != 0xFF || !ParseFrameHeader(&buf[i], h) || (h.bits & kStreamBits) != m_dwStreamHeader) continue;
            if (i + h.bytes + 4 <= got && ParseFrameHeader(&buf[i + h.bytes], next) &&
                (next.bits & kStreamBits) == m_dwStreamHeader)
                break;
        }
        if (i + 4 > got) {
            // Something else stands there: a tag, junk or another stream.
            sample.constant = false;
            if (!bCount) return sample;
            continue;
        }
        size_t j = i;
        int frames = 0;
        while (j + 4 <= got && ParseFrameHeader(&buf[j], h) && (h.bits & kStreamBits) == m_dwStreamHeader) {
            if (h.bitrate != bitrate) {
                sample.constant = false;
                if (!bCount) return sample;
            }
            if (j + h.bytes > got) break;
            j += h.bytes;
            ++frames;
        }
        density += static_cast<double>(frames) / static_cast<double>(j - i);
        ++places;
    }
    if (places > 0) density /= places;
    else if (walked > 0) density = leading / static_cast<double>(walked);
    sample.frames = leading + static_cast<double>(span - walked) * density;
    return sample;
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
    // The tags after the audio are not audio.
    m_ullAudioEnd = m_ullFileSize;
    TrimTrailingTags();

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
    const bool headerFrame = m_ullAudioStart != m_ullFirstFrame;
    Segment first = PartOf(headerFrame ? &m_xing : nullptr);
    first.bits = m_dwStreamHeader;
    first.rate = header.sampleRate;
    first.samples = header.samples;
    m_segments.push_back(first);

    int bitrate = header.bitrate;
    const ULONGLONG span = m_ullAudioEnd - m_ullFirstFrame;
    INT64 frames = -1;  // audio frames, where known
    FrameSample sample;
    bool countedAverage = false;  // the bit rate is the average over the frames counted
    if ((m_xing.flags & 1) && m_xing.frames > 0) {
        frames = m_xing.frames;
        const double seconds = static_cast<double>(m_xing.frames) * header.samples / m_nSampleRate;
        const double bytes = (m_xing.flags & 2) ? m_xing.bytes : static_cast<double>(span);
        // A byte count that does not fit the length is no average.
        const double average = bytes * 8.0 / seconds;
        if (average >= 1000.0 && average <= 640000.0) bitrate = static_cast<int>(average);
        // Nor is a header whose byte count is not the file's (files joined
        // after it, or cut) the file's length; nor one where another part
        // (a tag or a header frame) follows the bytes it counts.
        const double have = static_cast<double>(span);
        if ((m_xing.flags & 2) && std::fabs(bytes - have) > std::max(bytes, have) / 16) frames = -1;
        if (frames >= 0 && (m_xing.flags & 2) && m_xing.bytes < span) {
            const ULONGLONG after = m_ullFirstFrame + m_xing.bytes;
            const BYTE* p = nullptr;
            FrameHeader next;
            if (TagSizeAt(after, true) || (Peek(after, 4, &p) == 4 && ParseFrameHeader(p, next) &&
                                           ReadHeaderFrame(after, next, nullptr)))
                frames = -1;
        }
        // Nor one whose frame count the frames do not bear out (damaged, or
        // left by a cut or a join that kept the header): frames of one bit
        // rate are as many as their bytes make, to the frame; others about
        // as many as their lengths where they were looked at make.
        if (frames >= 0) {
            sample = SampleFrames(header, true);
            const double count = static_cast<double>(frames);
            const double each = static_cast<double>(header.samples) / 8 * header.bitrate / header.sampleRate;
            const bool agrees = sample.constant
                                    ? std::fabs(static_cast<double>(m_ullAudioEnd - m_ullAudioStart) / each - count) < 0.5
                                    : count < sample.frames * kCountSlack && count * kCountSlack > sample.frames;
            if (!agrees) {
                frames = -1;
                bitrate = header.bitrate;
                countedAverage = !sample.constant;
            }
        }
    } else if (!headerFrame) {
        sample = SampleFrames(header, false);
        countedAverage = !sample.constant;
    }
    m_nBitrate = bitrate;
    m_frameIndex.push_back(m_ullAudioStart);
    if (frames >= 0) {
        m_llFrames = frames;
        m_llLength = FrameOut(frames);
        m_bExactLength = true;
    } else if (headerFrame || !sample.constant) {
        // The header frame does not tell, or there is none and the bit rate
        // changes: the frames are counted.
        CountFrames();
        // Its bit rate is its average, as a VBR header would give it.
        const double average = m_llLength > 0 ? static_cast<double>(span) * 8.0 * m_nSampleRate / m_llLength : 0;
        if (countedAverage && average >= 1000.0 && average <= 640000.0) m_nBitrate = static_cast<int>(average);
    } else {
        // Tags before and after the audio are not part of it.
        m_llLength = static_cast<INT64>(static_cast<double>(span) * 8.0 * m_nSampleRate / header.bitrate);
    }

    // Decoding starts at the first audio frame.
    RestartAt(m_ullAudioStart);
    m_dwDecodeBits = m_dwStreamHeader;
    StartRun(m_nSampleRate, 0);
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

void CMp3Decode::SkipTo(ULONGLONG offset) {
    if (m_stream.buffer && offset >= m_ullBufferPos && offset <= m_ullBufferPos + m_nBufferBytes) {
        m_stream.next_frame = m_buffer + (offset - m_ullBufferPos);
        m_stream.sync = 1;
        return;
    }
    m_ullReadPos = offset;
    m_bGuardAdded = false;
    m_stream.next_frame = m_stream.bufend;  // nothing of the buffer is kept
    FillBuffer();
}

CMp3Decode::FrameStart CMp3Decode::CheckFrameStart() {
    const BYTE* p = m_stream.next_frame;
    ULONGLONG at = m_ullBufferPos + static_cast<ULONGLONG>(p - m_buffer);
    if (at >= m_ullAudioEnd) return FrameStart::End;
    const size_t avail = static_cast<size_t>(
        std::min<ULONGLONG>(static_cast<ULONGLONG>(m_stream.bufend - p), m_ullAudioEnd - at));
    FrameHeader h;
    if (avail >= 4 && ParseFrameHeader(p, h)) {
        // A header frame where files were joined begins a new part; it is
        // not played.  (A frame the buffer does not hold yet is looked at
        // again once libmad has the buffer refilled.)
        XingInfo x;
        if (h.layer != 3 || avail < SideInfoEnd(h) + 4 || !IsVbrMagic(p + SideInfoEnd(h)) ||
            !ReadHeaderFrame(at, h, &x))
            return FrameStart::Decode;
        EnterPart(h, x);
        SkipTo(at + h.bytes);
        return FrameStart::Moved;
    }
    if (avail < 4 && at + avail < m_ullAudioEnd) return FrameStart::Decode;  // refilled first
    // Tags or junk: never decoded.
    if (!NextFrame(&at, m_dwDecodeBits, h)) return FrameStart::End;
    SkipTo(at);
    return FrameStart::Moved;
}

void CMp3Decode::CountFrames() {
    const INT64 none = std::numeric_limits<INT64>::max();
    LocateFrames(none, none, nullptr);
    m_llFrames = m_llIndexedFrames;
    m_llLength = FrameOut(m_llFrames);
    m_bExactLength = true;
}

const CMp3Decode::Segment* CMp3Decode::SegmentAt(INT64 llFrame, DWORD bits) {
    if (SegmentOf(llFrame).frame != llFrame && !m_bIndexComplete) CountFrames();
    const Segment& seg = SegmentOf(llFrame);
    return seg.frame == llFrame && seg.bits == bits ? &seg : nullptr;
}

void CMp3Decode::EnterPart(const FrameHeader& h, const XingInfo& x) {
    const Segment* seg = SegmentAt(m_llDecodeFrame, h.bits & kStreamBits);
    FinishRun(m_llDecodeFrame);
    m_dwDecodeBits = h.bits & kStreamBits;
    StartRun(h.sampleRate, seg ? seg->out : -1);
    // A part the frame walk did not reach (past junk it gave up on): its
    // lead at least is left out.
    if (!seg && x.delay >= 0) m_nSkipSamples = static_cast<unsigned int>(x.delay) + kDecoderDelay;
    m_stream.md_len = 0;  // another encode: no bit reservoir from the part before
}

// A frame whose body fails to decode still takes its time: it plays as
// silence, so that what follows stays where it belongs.  False at the end
// of the audio, once the resampler has given up what it held.
bool CMp3Decode::DecodeNextFrame() {
    for (;;) {
        if (!m_stream.buffer) {
            if (!FillBuffer()) break;
        }
        if (m_stream.sync && m_stream.next_frame) {
            // libmad expects a frame here.
            const FrameStart start = CheckFrameStart();
            if (start == FrameStart::End) break;
            if (start == FrameStart::Moved) continue;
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
        bool muted = false;
        if (rc != 0) {
            // A false sync in damaged data is skipped; one of the stream's
            // frames is not.
            if (!IsFrameBodyError(m_stream.error) || !same) continue;
            muted = true;
        } else if (!same) {
            // Another rate from here on where the frames that follow keep
            // it; otherwise a damaged header, or a false sync in damaged
            // data, which keeps its time as silence.
            const ULONGLONG offset = m_ullBufferPos + static_cast<ULONGLONG>(m_stream.this_frame - m_buffer);
            if (known && !((h.bits ^ m_dwDecodeBits) & kLayerBits) && StreamContinuesAt(offset, h.bits & kStreamBits)) {
                const Segment* seg = SegmentAt(m_llDecodeFrame, h.bits & kStreamBits);
                FinishRun(m_llDecodeFrame);
                m_dwDecodeBits = h.bits & kStreamBits;
                StartRun(h.sampleRate, seg ? seg->out : -1);
            } else {
                muted = true;
            }
        }
        const INT64 frame = m_llDecodeFrame++;
        m_nBitrate = static_cast<int>(m_frame.header.bitrate);
        if (muted) mad_frame_mute(&m_frame);
        mad_synth_frame(&m_synth, &m_frame);
        if (muted) {
            // Silence for a frame of the stream, as the frame walk counts
            // it, whatever the damaged header says.
            const unsigned int want = static_cast<unsigned int>(SegmentOf(frame).samples);
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = m_synth.pcm.length; i < want; ++i) m_synth.pcm.samples[c][i] = 0;
            m_synth.pcm.length = static_cast<unsigned short>(want);
        }
        QueueFrame(frame);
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
    } else if (m_llFrames >= 0 || m_bIndexComplete) {
        end = FrameOut(m_llFrames >= 0 ? m_llFrames : m_llIndexedFrames);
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

void CMp3Decode::QueueFrame(INT64 llFrame) {
    const unsigned int length = m_synth.pcm.length;
    unsigned int from = std::min(m_nSkipSamples, length);
    m_nSkipSamples -= from;
    unsigned int to = length;
    const size_t i = SegmentIndex(llFrame);
    const Segment& seg = m_segments[i];
    const INT64 at = (llFrame - seg.frame) * seg.samples;  // in its segment
    if (at < seg.lead) from = std::max(from, static_cast<unsigned int>(std::min<INT64>(seg.lead - at, length)));
    const INT64 stop = SegmentStop(i);
    if (stop >= 0) to = static_cast<unsigned int>(std::clamp<INT64>(stop - at, from, length));
    if (to <= from) return;
    const bool stereo = m_synth.pcm.channels == 2;
    const mad_fixed_t* left = m_synth.pcm.samples[0] + from;
    const mad_fixed_t* right = (stereo ? m_synth.pcm.samples[1] : m_synth.pcm.samples[0]) + from;
    if (m_pResampler) {
        Resample(left, right, to - from);
    } else {
        QueuePlanes(left, right, stereo, to - from);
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
        INT64 endSample = m_bExactLength ? m_llLength.load() : std::numeric_limits<INT64>::max();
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

CMp3Decode::Segment CMp3Decode::PartOf(const XingInfo* pXing) {
    Segment seg;
    if (!pXing) return seg;
    if (pXing->delay >= 0) {
        // The decoder's own delay is part of the padding.
        seg.lead = static_cast<unsigned int>(pXing->delay) + kDecoderDelay;
        seg.cut = pXing->padding > static_cast<int>(kDecoderDelay) ? static_cast<unsigned int>(pXing->padding) - kDecoderDelay : 0;
    }
    if (pXing->flags & 1) seg.count = pXing->frames;
    return seg;
}

size_t CMp3Decode::SegmentIndex(INT64 llFrame) const {
    size_t i = m_segments.size() - 1;
    while (i > 0 && m_segments[i].frame > llFrame) --i;
    return i;
}

// The padding its header frame gives is cut only where the segment has
// the frames that header counts: a header of other frames (cut, or
// damaged) does not tell where the sound ends.
INT64 CMp3Decode::SegmentStop(size_t i) const {
    const Segment& seg = m_segments[i];
    const INT64 end = i + 1 < m_segments.size() ? m_segments[i + 1].frame : m_llFrames;
    if (end < 0) return -1;
    INT64 stop = (end - seg.frame) * seg.samples;
    if (seg.count == end - seg.frame) stop -= seg.cut;
    return std::max<INT64>(stop, seg.lead);
}

INT64 CMp3Decode::OutOf(size_t i, INT64 llFrame) const {
    const Segment& seg = m_segments[i];
    INT64 in = (llFrame - seg.frame) * seg.samples;
    const INT64 stop = SegmentStop(i);
    if (stop >= 0) in = std::min(in, stop);
    in = std::max<INT64>(in - seg.lead, 0);
    return seg.out + (seg.rate == m_nSampleRate ? in : in * m_nSampleRate / seg.rate);
}

void CMp3Decode::AddSegment(INT64 llFrame, const FrameHeader& h, const XingInfo* pXing) {
    Segment seg = PartOf(pXing);
    seg.frame = llFrame;
    seg.bits = h.bits & kStreamBits;
    seg.rate = h.sampleRate;
    seg.samples = h.samples;
    Segment& last = m_segments.back();
    if (llFrame < last.frame) return;  // walked before
    if (llFrame == last.frame) {
        // Walked before, or it follows a part without frames.
        seg.out = last.out;
        last = seg;
        return;
    }
    m_segments.push_back(seg);
    m_segments.back().out = OutOf(m_segments.size() - 2, llFrame);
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
// headers from the nearest frame already known.  Tags are passed by their
// sizes; where no frame follows a frame, the next one (of the stream, or of
// another rate that its frames follow) within kResyncSpan continues the
// count; when none is found the audio ends there.  Header frames begin new
// parts and changes of rate new segments.  False when the audio ends
// before llLast.
bool CMp3Decode::LocateFrames(INT64 llFirst, INT64 llLast, ULONGLONG* pOffsets) {
    if (m_bIndexComplete && llLast >= m_llIndexedFrames) return false;
    size_t slot = static_cast<size_t>(llFirst / kIndexStep);
    if (slot >= m_frameIndex.size()) slot = m_frameIndex.size() - 1;
    INT64 n = static_cast<INT64>(slot) * kIndexStep;
    ULONGLONG at = m_frameIndex[slot];
    DWORD bits = SegmentOf(n).bits;

    for (;;) {
        FrameHeader h;
        if (!NextFrame(&at, bits, h)) {
            m_bIndexComplete = true;
            m_llIndexedFrames = n;
            return false;
        }
        XingInfo part;
        const bool header = ReadHeaderFrame(at, h, &part);
        const DWORD stream = h.bits & kStreamBits;
        if (header || (stream != bits && !((stream ^ bits) & kLayerBits) && StreamContinuesAt(at, stream))) {
            // A new part (its header frame is not a frame of sound), or
            // another rate from here on: the frames that follow keep it.
            bits = stream;
            AddSegment(n, h, header ? &part : nullptr);
            if (header) {
                at += h.bytes;
                continue;
            }
        }
        // A frame of other bits that no frames of its own follow is a
        // damaged one: it keeps its time, as the decoder plays it.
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

    enum { kMaxLead = 64 };
    ULONGLONG offsets[kMaxLead + 1];
    INT64 target = 0;
    INT64 count = 0;
    unsigned int skip = 0;
    INT64 runStart = sample;  // output sample of the first sample decoded
    // The walk to the target may meet a change of rate or a new part
    // before it, which moves the target's frame: then it is found again.
    for (size_t known = 0; known != m_segments.size();) {
        known = m_segments.size();
        size_t i = known - 1;
        while (i > 0 && m_segments[i].out > sample) --i;
        const Segment& seg = m_segments[i];
        INT64 in = sample - seg.out;  // of what the segment delivers
        runStart = sample;
        if (seg.rate != m_nSampleRate) {
            // The resampler starts a little before the target, on a sample
            // that lies on an output sample, so that what it delivers from
            // the target on is what a decode from the start delivers there.
            const INT64 step = seg.rate / std::gcd(seg.rate, m_nSampleRate);
            in = std::max<INT64>(in * seg.rate / m_nSampleRate - kResamplerLead, 0) / step * step;
            runStart = seg.out + in * m_nSampleRate / seg.rate;
        }
        in += seg.lead;  // of its decoded samples
        target = seg.frame + in / seg.samples;
        skip = static_cast<unsigned int>(in % seg.samples);
        if (target == 0) break;
        const INT64 first = target > kMaxLead ? target - kMaxLead : 0;
        count = target - first;
        if (!LocateFrames(first, target, offsets)) {
            // The audio ends before the target.
            RestartAt(m_ullAudioEnd);
            m_bEndOfStream = true;
            SetSamplePosition(FrameOut(m_bIndexComplete ? m_llIndexedFrames : target));
            return;
        }
    }
    const Segment& seg = SegmentOf(target);
    if (target == 0) {
        RestartAt(m_ullAudioStart);
    } else {
        // Enough frames before the target for the largest reservoir (511
        // bytes) of the frame before it, and that frame; each decoded where
        // the walk found it (tags and header frames between are passed).
        INT64 lead = 1;
        ULONGLONG reservoir = 0;
        while (lead < count && reservoir < 1024) {
            reservoir += offsets[count - lead] - offsets[count - lead - 1];
            ++lead;
        }
        RestartAt(offsets[count - lead]);
        for (INT64 k = count - lead; k < count; ++k) {
            SkipTo(offsets[k]);
            int rc;
            while ((rc = mad_frame_decode(&m_frame, &m_stream)) != 0 && !MAD_RECOVERABLE(m_stream.error)) {
                if (!FillBuffer()) break;
            }
            if (rc == 0) mad_synth_frame(&m_synth, &m_frame);
        }
        SkipTo(offsets[count]);
        m_synth.pcm.length = 0;
        m_bEndOfStream = false;
    }
    m_llDecodeFrame = target;
    m_dwDecodeBits = seg.bits;
    StartRun(seg.rate, runStart);
    m_llDropOut = sample - runStart;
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
